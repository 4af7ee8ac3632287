// CTcpRemoteData against a fake camera service on the loopback interface.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/capture/TcpRemoteData.h"
#include "camera/frames/FrameBuffer.h"
#include "camera/capture/CaptureTestSupport.h"
#include "camera/capture/FakeCameraService.h"
#include "imaging/formats/JpegCodec.h"
#include "platform/TextCodec.h"
#include "support/CraftedJpeg.h"

using capturetest::kPatience;
using capturetest::WaitUntil;
using servicetest::FakeCameraService;
using servicetest::JsonAnswer;
using servicetest::Reply;

namespace {

// Encodes a picture of one colour, given in BGR order, for the fake service to send. The encoder
// allocates the buffer and the caller owns it, so the bytes are copied into the string before
// std::free releases them.
std::string Jpeg(cv::Size size, int channels, cv::Scalar colour)
{
    const cv::Mat image(size, channels == 1 ? CV_8UC1 : CV_8UC3, colour);
    unsigned char* bytes = nullptr;
    unsigned long length = 0;
    EXPECT_TRUE(EncodeJpegToMemory(&bytes, &length, image, 96, 96, 90));
    std::string jpeg(reinterpret_cast<char*>(bytes), length);
    std::free(bytes);
    return jpeg;
}

// Turns each three bytes into four characters and pads a short last group with '='. The single
// byte 0x4D becomes "TQ==": its upper six bits are 19 (T), its lower two, shifted up, are 16 (Q).
std::string Base64(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 2]);
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += i + 1 < bytes.size() ? kAlphabet[group >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
        // True after every 19th group (i = 54, 111, ...), which is after 57 bytes or 76 characters
        // of text.
        if (i % 57 == 54)
            text += "\\r\\n";  // JSON-escaped line breaks: the decoder skips them
    }
    return text;
}

// One part of the stream: its headers, a blank line, the picture and the boundary that ends it.
// The boundary before the first part is not included, so a test has to send that one itself.
std::string Part(const std::string& jpeg)
{
    return "Content-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg +
           std::string(kStreamBoundary);
}

const std::string kStreamHeader = "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=boundarydonotcross\r\n";

// Answers every POST with the same members, and a stream request with its
// header and then silence.
Reply AnswerEverything(const std::string& request, const std::string& json)
{
    // The second member of the reply, true, keeps the connection open once the chunks are sent.
    // Without it the service closes, which the client sees as the end of the stream.
    if (request.rfind("GET ", 0) == 0)
        return Reply{{kStreamHeader}, true};
    return Reply{{JsonAnswer(json)}};
}

// One object that holds the members for every question the tests ask, so a single answer serves
// set-up, properties and grabbing. All values are texts, as the client expects, and the third
// resolution has a capital X on purpose so that it is not counted. The two parameters vary the
// result code and the automatic flag.
std::string EveryMember(const std::string& code = "0", const std::string& isAuto = "1")
{
    return "{\"code\":\"" + code + "\",\"resolution\":\"1920x1080|1280x720|640X480\",\"current\":\"5\",\"is_auto\":\"" +
           isAuto + "\",\"min\":\"-2\",\"max\":\"10\",\"step\":\"2\",\"default\":\"4\",\"images\":[{\"base64\":\"" +
           Base64(Jpeg({64, 48}, 3, cv::Scalar(10, 20, 30))) + "\"}]}";
}

std::wstring Wide(const std::string& text) { return platform::Utf8ToWide(text); }

} // namespace

// Compares whole requests byte for byte, so even the spaces inside the JSON bodies are part of
// what is checked. The camera index "2" given at set-up has to come back as camidx in the requests
// that follow.
TEST(TcpRemoteData, EveryEndpointSendsItsRequestBytes)
{
    const std::string json = EveryMember();
    FakeCameraService service([&](const std::string& r) { return AnswerEverything(r, json); });
    CTcpRemoteData source;
    ASSERT_EQ(source.SetupVideo(Wide(service.Address()).c_str(), L"2", nullptr, nullptr, false, 0), S_OK);
    const auto post = [](const std::string& path, const std::string& body) { return PostRequestText(path, body); };
    // Set-up alone sends two requests, first the processing switches and then the question for the
    // sizes. The count of 9 used for the stream below builds on these two.
    const std::vector<std::string> setup = service.Requests();
    ASSERT_EQ(setup.size(), 2u);
    EXPECT_EQ(setup[0], post("/param=set", R"({"cutpage":"false", "multi_object":"false"})"));
    EXPECT_EQ(setup[1], post("/param=get", R"({"type": "resolution","camidx":"2"})"));

    struct Case { const char* name; std::function<void()> call; std::string request; };
    long value = 0, flags = 0, gain = 5;
    int width = 0, height = 0;
    // The stream case waits for more than 9 requests: 2 from set-up and 7 from the cases before
    // it. Its own request is sent after Run has returned, so the wait keeps Stop from coming too
    // early. A case added above it means raising that number.
    const Case cases[] = {
        {"current resolution", [&] { source.GetCurrentResolution(&width, &height); },
         post("/param=get", R"({"type":"current_resolution","camidx":"2"})")},
        {"set the resolution", [&] { source.SetResolution(1280, 720); },
         post("/param=set", R"({"resolution": {"width":"1280","height":"720"},"camidx":"2"})")},
        {"grab one image", [&] { source.SetRotation(90); source.GrabImage(); },
         post("/video=grabimage", R"({"camidx":"2",   "image_process_info": {"rotate": "90"}})")},
        {"read a property", [&] { source.GetVideoProcAmp(VideoProcAmp_Brightness, &value, &flags); },
         post("/video=getproperty", R"({"camidx":"2","key":"brightness"})")},
        {"read a range", [&] { source.GetCameraControlRange(CameraControl_Exposure, &value, nullptr, nullptr, nullptr, nullptr); },
         post("/video=setproperty", R"({"camidx":"2","key":"exposure"})")},
        {"set a property", [&] { source.SetVideoProcAmp(VideoProcAmp_Gain, &gain); },
         post("/video=setproperty", R"({"camidx":"2","gain":"5"})")},
        {"set a camera control", [&] { source.SetCameraControl(CameraControl_Focus, -3); },
         post("/video=setproperty", R"({"camidx":"2","focus":"-3"})")},
        {"the stream", [&] { ASSERT_TRUE(source.Run()); ASSERT_TRUE(WaitUntil([&] { return service.RequestCount() > 9; }, kPatience)); source.Stop(); },
         StreamRequestText(2)},
    };
    for (const Case& c : cases) {
        // Each call must cause exactly one request. Comparing the count as well as the last text
        // catches a call that asks twice or answers without asking.
        const size_t before = service.RequestCount();
        c.call();
        const std::vector<std::string> requests = service.Requests();
        ASSERT_EQ(requests.size(), before + 1) << c.name;
        EXPECT_EQ(requests.back(), c.request) << c.name;
    }
}

// Reads and sets properties against good and faulty answers. The outputs start at -9, a value that
// no answer contains, so an output that still holds -9 was not written.
TEST(TcpRemoteData, AnswersFillOutputsOnlyWhenComplete)
{
    struct Case { const char* name; std::string json; HRESULT result; long flags; };
    const Case cases[] = {
        {"automatic", EveryMember("0", "1"), S_OK, PropertyFlags_Auto},
        {"manual", EveryMember("0", "0"), S_OK, PropertyFlags_Manual},
        {"code 1", EveryMember("1"), E_FAIL, -9},
        {"no is_auto", R"({"code":"0","current":"5","min":"0","max":"1","step":"1","default":"0"})", E_FAIL, -9},
        {"a number, not a text", R"({"code":0,"current":"5","is_auto":"1"})", E_FAIL, -9},
        {"no JSON object", "[1,2]", E_FAIL, -9},
    };
    for (const Case& c : cases) {
        // Set-up talks to /param= and gets a good answer in every case; only the property requests
        // see the answer under test. Otherwise the faulty cases would already fail at set-up.
        FakeCameraService service([&](const std::string& r) {
            return AnswerEverything(r, r.find("/param=") != std::string::npos ? EveryMember() : c.json);
        });
        CTcpRemoteData source;
        ASSERT_EQ(source.SetupVideo(Wide(service.Address()).c_str(), L"0", nullptr, nullptr, false, 0), S_OK);
        long value = -9, flags = -9, min = -9, max = -9, step = -9, def = -9;
        EXPECT_EQ(source.GetCameraControl(CameraControl_Exposure, &value, &flags), c.result) << c.name;
        EXPECT_EQ(flags, c.flags) << c.name;
        EXPECT_EQ(value, c.result == S_OK ? 5 : -9) << c.name;
        // The call before may have filled the flags, so they go back to the marker before the
        // range is read.
        flags = -9;
        EXPECT_EQ(source.GetVideoProcAmpRange(VideoProcAmp_Gamma, &min, &max, &step, &def, &flags), c.result)
            << c.name;
        if (c.result == S_OK) {
            // These are the min, max, step and default texts of EveryMember, read as numbers,
            // including the negative one.
            EXPECT_EQ(min, -2);
            EXPECT_EQ(max, 10);
            EXPECT_EQ(step, 2);
            EXPECT_EQ(def, 4);
        } else {
            EXPECT_EQ(min, -9) << c.name;
        }
        long set = 3;
        // Setting needs only the code, and as a text: the answer without is_auto fails both reads
        // but lets the set succeed, while the number 0 in place of the text "0" fails here too.
        EXPECT_EQ(source.SetVideoProcAmp(VideoProcAmp_Hue, &set), c.json.find("\"code\":\"0\"") != std::string::npos ? S_OK : E_FAIL) << c.name;
        // The value passed in by pointer is not changed, whether the service accepts it or not.
        EXPECT_EQ(set, 3);
    }
}

// Covers three set-ups: an answer without members, an answer with an empty list of sizes, and a
// good one that follows an early request for a size.
TEST(TcpRemoteData, SetupFailsWhenTheServiceRefusesAndSendsAPendingSizeWhenItAnswers)
{
    {
        FakeCameraService garbled([](const std::string&) { return Reply{{"HTTP/1.1 200 OK\r\n\r\n{}"}}; });
        CTcpRemoteData source;
        EXPECT_EQ(source.SetupVideo(Wide(garbled.Address()).c_str(), L"0", nullptr, nullptr, false, 0), E_FAIL);
    }
    {
        // The code reports success here, but without a single size the set-up still fails.
        FakeCameraService noSizes([](const std::string&) { return Reply{{JsonAnswer(R"({"code":"0","resolution":""})")}}; });
        CTcpRemoteData source;
        EXPECT_EQ(source.SetupVideo(Wide(noSizes.Address()).c_str(), L"0", nullptr, nullptr, false, 0), E_FAIL);
    }
    const std::string json = EveryMember();
    FakeCameraService service([&](const std::string& r) { return AnswerEverything(r, json); });
    CTcpRemoteData source;
    // Before set-up there is no service to ask, so the size is only remembered. S_FALSE tells the
    // caller so, and nothing is sent until SetupVideo.
    EXPECT_EQ(source.SetResolution(1280, 720), S_FALSE) << "no camera index yet";
    EXPECT_EQ(service.RequestCount(), 0u);
    ASSERT_EQ(source.SetupVideo(Wide(service.Address()).c_str(), L"0", nullptr, nullptr, false, 0), S_OK);
    const std::vector<std::string> requests = service.Requests();
    // The two usual set-up requests come first and the remembered size third, now with the camera
    // index that was missing before.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[2].find(R"({"resolution": {"width":"1280","height":"720"},"camidx":"0"})"), std::string::npos);
}

TEST(TcpRemoteData, ResolutionsAreCachedPerHostAndCameraIndex)
{
    const std::string json = EveryMember();
    FakeCameraService service([&](const std::string& r) { return AnswerEverything(r, json); });
    CTcpRemoteData source;
    ASSERT_EQ(source.SetupVideo(Wide(service.Address()).c_str(), L"1", nullptr, nullptr, false, 0), S_OK);
    const size_t afterSetup = service.RequestCount();
    // Three sizes are listed but only the two written with a small x are counted. Set-up already
    // fetched the list, so neither call asks the service again.
    EXPECT_EQ(source.GetResolutionCount(), 2) << "640X480 has no lower-case x";
    EXPECT_EQ(source.GetResolutionCount(), 2);
    int width = 0, height = 0;
    EXPECT_EQ(source.GetResolutionAt(1, &width, &height), 0);
    EXPECT_EQ(cv::Size(width, height), cv::Size(1280, 720));
    // Index 2 is one past the end of the two sizes and gives -1, where a valid index gives 0.
    EXPECT_EQ(source.GetResolutionAt(2, &width, &height), -1);
    EXPECT_EQ(service.RequestCount(), afterSetup) << "answered from the list";
    // The same host with index 3 is a different entry, so this costs one request even though the
    // answer is the same.
    EXPECT_EQ(source.GetDeviceResolutionCount(Wide(service.Address()).c_str(), L"3", 0), 2);
    EXPECT_EQ(service.RequestCount(), afterSetup + 1) << "another camera index asks again";
    // For this source the two id texts are the host address and the camera index. No camera
    // answers at port 1, and the result is 0.
    EXPECT_EQ(source.FindDeviceByVidPid(L"127.0.0.1:1", L"0"), 0);
}

TEST(TcpRemoteData, CurrentSizeFallsBackToAGrabbedPicture)
{
    // Reports success for the current size but names no size, which leaves the client to grab a
    // picture and measure it. The other requests get the full answer, whose picture is 64x48.
    FakeCameraService service([](const std::string& r) {
        if (r.find("current_resolution") != std::string::npos)
            return Reply{{JsonAnswer(R"({"code":"0"})")}};
        return AnswerEverything(r, EveryMember());
    });
    CTcpRemoteData source;
    ASSERT_EQ(source.SetupVideo(Wide(service.Address()).c_str(), L"0", nullptr, nullptr, false, 0), S_OK);
    int width = 0, height = 0;
    source.GetCurrentResolution(&width, &height);
    EXPECT_EQ(cv::Size(width, height), cv::Size(64, 48));
    const cv::Mat grabbed = source.GrabImage();
    ASSERT_EQ(grabbed.type(), CV_8UC3);
    // Channel 2 is red in BGR order and was encoded as 30. Swapped channels would give about 10;
    // the tolerance of 3 allows for JPEG loss.
    EXPECT_NEAR(cv::mean(grabbed)[2], 30, 3);
}

// Runs one source through three states: not set up, set up with an index that has no stream, and
// set up with index 10, which has a stream of its own and skips the usual two requests.
TEST(TcpRemoteData, CameraIndexDecidesWhetherAndWhatToStream)
{
    const std::string json = EveryMember();
    FakeCameraService service([&](const std::string& r) { return AnswerEverything(r, json); });
    CTcpRemoteData source;
    EXPECT_FALSE(source.Run()) << "not set up";
    source.SetupVideo(Wide(service.Address()).c_str(), L"7", nullptr, nullptr, false, 0);
    EXPECT_FALSE(source.Run()) << "mode 7 is no camera";
    const size_t before = service.RequestCount();
    EXPECT_EQ(source.SetupVideo(Wide(service.Address()).c_str(), L"10", nullptr, nullptr, false, 0), S_OK);
    EXPECT_EQ(service.RequestCount(), before) << "the sign stream asks nothing first";
    ASSERT_TRUE(source.Run());
    EXPECT_EQ(source.GetState(), SOURCE_RUNNING);
    // The request is sent after Run has returned, so the test waits for it to arrive before
    // reading it.
    ASSERT_TRUE(WaitUntil([&] { return service.RequestCount() == before + 1; }, kPatience));
    // The first 27 characters are the whole request line with its line break; the headers after it
    // are not compared.
    EXPECT_EQ(service.Requests().back().substr(0, 27), "GET /sign=stream HTTP/1.1\r\n");
    EXPECT_TRUE(source.Stop());
    EXPECT_EQ(source.GetState(), SOURCE_STOPPED);
}

TEST(TcpRemoteData, StreamFramesArriveInOrderAcrossChunksAndBrokenParts)
{
    // The sink, the counter and the chunks are declared before the service and the source that use
    // them, so they are destroyed after both.
    CFrameBuffer sink;
    std::atomic<int> taken{0};
    const std::string grey = Jpeg({64, 48}, 1, cv::Scalar(77));
    const std::string colour = Jpeg({32, 24}, 3, cv::Scalar(200, 100, 50));
    const std::string boundary(kStreamBoundary);
    // The third chunk announces 5 bytes, but more follow and no boundary comes where it should.
    // The reader has to drop that part and still find the colour picture in the fourth chunk.
    const std::vector<std::string> chunks = {
        kStreamHeader + boundary.substr(0, 10),               // the boundary is cut in two
        boundary.substr(10) + Part(grey),
        "Content-Type: image/jpeg\r\nContent-Length: 5\r\n\r\nGARBAGE, and no boundary after it..........",
        Part(colour),
    };
    FakeCameraService service([&](const std::string& r) {
        if (r.rfind("GET ", 0) != 0)
            return Reply{{JsonAnswer(EveryMember())}};
        Reply reply{chunks, true};
        reply.beforeChunk = [&](size_t i) {
            if (i == 2)  // the grey frame was taken before the rest comes
                WaitUntil([&] { return taken >= 1; }, kPatience);
        };
        return reply;
    });
    CTcpRemoteData source;
    ASSERT_EQ(source.SetupVideo(Wide(service.Address()).c_str(), L"0", nullptr, nullptr, false, 0), S_OK);
    source.SetFrameSink(&sink);
    ASSERT_TRUE(source.Run());
    std::vector<cv::Mat> frames;
    // Ends at two frames or when none arrives in time; the size check after Stop tells the two
    // apart.
    while (frames.size() < 2 && WaitUntil([&] { return sink.IsFilled(); }, kPatience)) {
        ASSERT_EQ(sink.subtype, SUBTYPE_PACKED_BGR24);
        // The rows are packed without padding, which lets the matrix below wrap the buffer with no
        // step given. The grey picture arrives with three channels as well.
        ASSERT_EQ(sink.length, sink.width * sink.height * 3);
        // The matrix only points into the sink, which may be filled again once it is marked as
        // taken, so the pixels are copied first.
        frames.push_back(cv::Mat(sink.height, sink.width, CV_8UC3, sink.data).clone());
        sink.MarkTaken();
        // Counted after the sink is free again, because the service waits for this before it sends
        // the rest.
        ++taken;
    }
    source.Stop();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size(), cv::Size(64, 48));
    const cv::Scalar greyMean = cv::mean(frames[0]);
    EXPECT_NEAR(greyMean[0], 77, 2);
    EXPECT_NEAR(greyMean[1], 77, 2);
    EXPECT_NEAR(greyMean[2], 77, 2);
    EXPECT_EQ(frames[1].size(), cv::Size(32, 24));
    EXPECT_NEAR(cv::mean(frames[1])[0], 200, 3);
}

TEST(TcpRemoteData, StopReturnsAgainstASilentServiceAndAClosedStreamCanRestart)
{
    std::atomic<bool> silent{true};
    FakeCameraService service([&](const std::string& r) {
        if (r.rfind("GET ", 0) != 0)
            return Reply{{JsonAnswer(EveryMember())}};
        // The first stream request gets no bytes at all on a connection that stays open, so the
        // client is left waiting for an answer when Stop is called.
        return silent ? Reply{{}, true} : Reply{{kStreamHeader}};  // the second one closes after its header
    });
    CTcpRemoteData source;
    ASSERT_EQ(source.SetupVideo(Wide(service.Address()).c_str(), L"0", nullptr, nullptr, false, 0), S_OK);
    const size_t before = service.RequestCount();
    ASSERT_TRUE(source.Run());
    ASSERT_TRUE(WaitUntil([&] { return service.RequestCount() == before + 1; }, kPatience));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(source.Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - start, kStreamSilenceLimit) << "Stop waited for the silence limit";

    silent = false;
    ASSERT_TRUE(source.Run());
    // Nobody calls Stop here: the source has to notice the closed connection and change its state
    // itself.
    EXPECT_TRUE(WaitUntil([&] { return source.GetState() == SOURCE_STOPPED; }, kPatience))
        << "the stream ended with the service's connection";
    ASSERT_TRUE(source.Run()) << "a new connection";
    // Three stream requests in all: the silent one, the one that was closed, and the restart made
    // without a Stop in between.
    EXPECT_TRUE(WaitUntil([&] { return service.RequestCount() == before + 3; }, kPatience));
}

TEST(TcpRemoteData, StopEndsTheDecodeOfAFrameInProgress)
{
    // Scans over 64 megapixels, within the decoder's limits: a second or
    // more of work for the stream thread.
    const std::string heavy = testsupport::ProgressiveArithmeticJpeg(8000, 8000, testsupport::DistinctScans(24));
    std::atomic<bool> sent{false};
    FakeCameraService service([&](const std::string& r) {
        if (r.rfind("GET ", 0) != 0)
            return Reply{{JsonAnswer(EveryMember())}};
        // The empty third chunk carries nothing. It is there so that the hook runs with i = 2,
        // which happens only after the heavy picture has been sent.
        Reply reply{{kStreamHeader + std::string(kStreamBoundary), Part(heavy), ""}, true};
        reply.beforeChunk = [&](size_t i) { sent = i == 2; };
        return reply;
    });
    CFrameBuffer sink;
    CTcpRemoteData source;
    ASSERT_EQ(source.SetupVideo(Wide(service.Address()).c_str(), L"0", nullptr, nullptr, false, 0), S_OK);
    source.SetFrameSink(&sink);
    ASSERT_TRUE(source.Run());
    ASSERT_TRUE(WaitUntil([&] { return sent.load(); }, kPatience));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the decode is under way
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(source.Stop());
    // The decode is cut (the decoder sees the stop between rows), not run to
    // its end; the time is a hang check only: before its first row the
    // library clears the picture's coefficients, hundreds of megabytes that
    // a busy machine takes seconds over.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // A frame reaches the sink only when it is fully decoded, so an empty sink shows that Stop cut
    // the work short.
    EXPECT_FALSE(sink.IsFilled()) << "the frame was decoded to its end";
}
