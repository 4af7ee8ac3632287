/*
 * Checks the text side of the camera service protocol: header parsing, frame extraction, Base64,
 * addresses, and the exact bytes of requests. Most tests are tables of inputs and expected results
 * that call the parsing functions directly. The POST tests go through a real socket to a
 * FakeCameraService that replays a scripted reply, so they also cover how an answer is gathered
 * from several pieces and when it is refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/capture/CameraServiceProtocol.h"
#include "camera/capture/FakeCameraService.h"

using servicetest::FakeCameraService;
using servicetest::Reply;

namespace {

std::string Part(const std::string& jpeg)
{
    // The length counts the picture bytes alone; the boundary follows them and is not included, so
    // Part("AAAA") states 4.
    return "Content-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg +
           std::string(kStreamBoundary);
}

} // namespace

TEST(CameraServiceProtocol, ContentLengthIsBoundedDigitsOnly)
{
    struct Case { const char* header; int length; };
    // A length that is missing, empty, negative, mixed with other characters or too large reads as
    // 0. 2147483648 is one more than a 32-bit int can hold, so it must give 0 instead of wrapping
    // to a negative number.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", 10},
        {"Content-Length:7", 7},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n", 0},
        {"Content-Length: 999999999\r\n", 999999999},
        {"Content-Length: 2147483648\r\n", 0},
        {"Content-Length: 99999999999999999999999\r\n", 0},
        {"Content-Length: -5\r\n", 0},
        {"Content-Length: 1x2\r\n", 0},
        {"Content-Length: \r\n", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseContentLength(c.header), c.length) << c.header;
}

TEST(CameraServiceProtocol, StreamPartsComeOutTheSameHoweverTheBytesArrive)
{
    struct Case { const char* name; std::string stream; std::vector<std::string> frames; };
    const std::string boundary(kStreamBoundary);
    const std::string junk = "junkjunkjunkjunkjunkjunkjunk";
    const Case cases[] = {
        {"two parts", Part("AAAA") + Part("BBBBBB"), {"AAAA", "BBBBBB"}},
        {"a part without boundary, then a good one",
         "Content-Type: image/jpeg\r\nContent-Length: 2\r\n\r\nXX" + junk + Part("DD"), {"DD"}},
        {"a part shorter than it states, then a good one",
         "Content-Type: image/jpeg\r\nContent-Length: 9\r\n\r\nSHRT" + boundary + Part("GOOD") + Part("NEXT"),
         {"GOOD", "NEXT"}},
        {"a part of 0 bytes, then a good one", "Content-Type: x\r\nContent-Length: 0\r\n\r\n" + Part("EE"), {"EE"}},
        {"a hostile length", "Content-Type: x\r\nContent-Length: 99999999999\r\n\r\n" + Part("FF"), {"FF"}},
        {"a good part, a broken one, a good one",
         Part("HH") + "Content-Type: x\r\nContent-Length: 40\r\n\r\nshort" + boundary + Part("II"), {"HH", "II"}},
        {"junk that looks like the start of a header", Part("JJ") + "Content-Ty" + junk + Part("KK"), {"JJ", "KK"}},
    };
    for (const Case& c : cases) {
        // 0: the whole stream at once.
        for (size_t chunk = 0; chunk <= 64; ++chunk) {
            // A step of 0 would never advance the loop below, so chunk 0 is turned into the full
            // stream length.
            const size_t step = chunk == 0 ? c.stream.size() : chunk;
            std::vector<unsigned char> stream, frame;
            std::vector<std::string> frames;
            for (size_t at = 0; at < c.stream.size(); at += step) {
                const std::string piece = c.stream.substr(at, step);
                stream.insert(stream.end(), piece.begin(), piece.end());
                // One piece can complete several parts, as when the whole stream arrives at once,
                // so frames are drawn until none is left. The stream buffer lives across pieces
                // because a header, a body or a boundary may be split between two of them.
                while (ExtractStreamFrame(stream, frame))
                    frames.emplace_back(frame.begin(), frame.end());
            }
            EXPECT_EQ(frames, c.frames) << c.name << ", chunks of " << step;
        }
    }
}

TEST(CameraServiceProtocol, Base64DecodesInPlaceSkippingOtherCharacters)
{
    struct Case { std::string text; std::string bytes; };
    // Line breaks inside the text are skipped. Padding still yields a byte: "QUI=" gives A, B and
    // a zero byte, hence the explicit length of 3. An incomplete last group is dropped, so the RA
    // of "QUJDRA" adds nothing.
    const Case cases[] = {
        {"QUJD", "ABC"},
        {"QU\r\nJD", "ABC"},
        {"QUI=", std::string("AB\0", 3)},
        {"QUJDRA", "ABC"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Decoding overwrites its argument, so a copy is used and the failure message can still
        // show the input.
        std::string text = c.text;
        DecodeBase64InPlace(text);
        EXPECT_EQ(text, c.bytes) << c.text;
    }
}

TEST(CameraServiceProtocol, AddressesModesAndKeys)
{
    EXPECT_EQ(ParseServiceAddress("192.168.1.5:8080").port, 8080);
    EXPECT_EQ(ParseServiceAddress("192.168.1.5:8080").host, "192.168.1.5");
    EXPECT_FALSE(ParseServiceAddress("192.168.1.5").hasPort);
    EXPECT_EQ(ParseServiceAddress("").host, "127.0.0.1");
    EXPECT_EQ(ParseServiceAddress("").port, 38088);

    // Only certain numbers are accepted as camera indexes: 5 and 7 are refused with -1 just like
    // an empty text.
    const std::pair<const char*, int> modes[] = {{"0", 0}, {"4", 4}, {"10", 10}, {"5", -1}, {"7", -1}, {"", -1}};
    for (const auto& [text, index] : modes)
        EXPECT_EQ(ParseCameraIndex(text), index) << text;
    EXPECT_STREQ(VideoProcAmpKey(8), "backlightcompensation");
    EXPECT_EQ(VideoProcAmpKey(10), nullptr);
    EXPECT_STREQ(CameraControlKey(4), "exposure");
    EXPECT_EQ(CameraControlKey(7), nullptr);
    EXPECT_EQ(CameraControlKey(-1), nullptr);
}

TEST(CameraServiceProtocol, PostAnswersAreReadToTheirStatedLengthOrRefused)
{
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: ";
    struct Case { const char* name; Reply reply; size_t capacity; bool ok; std::string body; };
    // Header, four digits, the empty line and the body fill 4096 bytes exactly.
    const std::string exact(4096 - (header.size() + 4 + 4), 'x');
    // The header is 33 bytes, so the body is 4096 - 33 - 8 = 4055 bytes. 4056 also has four
    // digits, which makes the longer answer exactly 4097 bytes.
    const std::string exactLength = std::to_string(exact.size()), oneMore = std::to_string(exact.size() + 1);
    // "in pieces" splits the number 12 between two chunks: a reader that took the length too early
    // would see 1 and cut the 12-byte body. "kept open" shows that the stated length ends the
    // answer, since the connection does not close to mark it.
    const Case cases[] = {
        {"a whole answer", {{header + "2\r\n\r\n{}"}}, 4096, true, "{}"},
        {"in pieces", {{header + "1", "2\r\n\r\n{\"code\":", "\"0\"}"}}, 4096, true, "{\"code\":\"0\"}"},
        {"kept open after the body", {{header + "2\r\n\r\n{}"}, true}, 4096, true, "{}"},
        {"no Content-Length", {{"HTTP/1.1 200 OK\r\n\r\n{}"}}, 4096, false, ""},
        {"10 stated, 8 sent", {{header + "10\r\n\r\n12345678"}}, 4096, false, ""},
        {"a huge length", {{header + "2147483647\r\n\r\n{}"}}, 4096, false, ""},
        {"a length past int", {{header + "99999999999999999999\r\n\r\n{}"}}, 4096, false, ""},
        {"exactly the capacity", {{header + exactLength + "\r\n\r\n" + exact}}, 4096, true, exact},
        {"one byte more", {{header + oneMore + "\r\n\r\n" + exact + "x"}}, 4096, false, ""},
        {"nothing at all", {{}}, 4096, false, ""},
    };
    for (const Case& c : cases) {
        FakeCameraService service([&](const std::string&) { return c.reply; });
        // The old text must not survive a refused answer: those cases expect an empty string.
        std::string answer = "stale";
        EXPECT_EQ(PostRequest("127.0.0.1", service.Port(), "/param=get", "{}", answer, c.capacity), c.ok) << c.name;
        EXPECT_EQ(answer, c.body) << c.name;
    }
}

TEST(CameraServiceProtocol, RequestTextsAreByteExact)
{
    // The length 9 covers the JSON text only. The line end after the body is sent but not counted,
    // and FakeCameraService waits for those two extra bytes.
    EXPECT_EQ(PostRequestText("/param=set", "{\"a\":\"1\"}"),
              "POST /param=set HTTP/1.1\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
              "User-Agent: Brenholt's Browser <0.1>\r\nContent-Length: 9\r\nConnection: Keep-Alive\r\n\r\n"
              "{\"a\":\"1\"}\r\n");
    EXPECT_EQ(StreamRequestText(2),
              "GET /video=stream&camidx=2 HTTP/1.1\r\nAccept: image/webp, image/*, */*\r\n"
              "Accept-Language: zh-cn\r\nUser-Agent: Brenholt's Browser <0.1>\r\nConnection: Keep-Alive\r\n\r\n");
    // Index 10 asks for a different path than the numbered cameras. The request line with its line
    // end is 27 characters long.
    EXPECT_EQ(StreamRequestText(10).substr(0, 27), "GET /sign=stream HTTP/1.1\r\n");
}

TEST(CameraServiceProtocol, UnreachableServiceFailsAtOnce)
{
    int port = 0;
    {
        // The service is started only to obtain a port and is gone at the end of the block, so
        // nothing listens there when the request is made.
        FakeCameraService closed([](const std::string&) { return Reply{}; });
        port = closed.Port();
    }
    std::string answer;
    EXPECT_FALSE(PostRequest("127.0.0.1", port, "/param=get", "{}", answer));
    EXPECT_FALSE(PostRequest("not-an-address", 38088, "/param=get", "{}", answer));
}
