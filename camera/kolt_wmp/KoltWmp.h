#pragma once
/*
 * libKolt_WMP.so: the camera-module library the program loads by file name
 * from its own folder to find and drive a network camera. This one is our
 * simulation of such a module, for tests and for running without a camera; a
 * real module of the same file name takes its place. C linkage, the C calling
 * convention, nothing exported but the entry points below. Return codes:
 * Kolt_RET_OK (0) or a negative error.
 *
 * Environment variables script the simulation. They are read at every call,
 * so a test may change them between scans:
 *   LUMICOR_FAKE_KOLT=1        a camera is on the network; any other value or
 *                              none: a scan finds nothing.
 *   LUMICOR_FAKE_KOLT_ANSWER_ATTEMPT=N
 *                              the scan finds the camera from the Nth call of
 *                              Kolt_WMP_ScanDevice_Init on, counted since the
 *                              library was loaded or last uninitialised
 *                              (default 1). A value that is not a whole number
 *                              from 1 up finds nothing and says so on standard
 *                              error.
 *   LUMICOR_FAKE_KOLT_ADDRESS=TEXT
 *                              the camera's address (default "192.168.1.20").
 *                              Up to 19 bytes are stored with a terminator; 20
 *                              or more fill the 20-byte field without one, as a
 *                              careless module might. A connection must name
 *                              this address (and LUMICOR_FAKE_KOLT must be 1).
 *   LUMICOR_FAKE_KOLT_JPEGS=FILE[:FILE...]
 *                              the JPEG files the camera serves, one per frame
 *                              size (each at its own size; the first is the
 *                              size a stream starts with). Default: the desk
 *                              scenes kolt_frames/desk_1920x1080.jpg and
 *                              desk_1280x720.jpg beside the library.
 *   LUMICOR_FAKE_KOLT_FPS=N    frames per second, 1 to 1000 (default 30),
 *                              paced by the steady clock.
 *   LUMICOR_FAKE_KOLT_TIMEOUTS=N
 *                              the first N polls of each stream answer
 *                              Kolt_RET_TIMEOUT at once, without waiting.
 *   LUMICOR_FAKE_KOLT_LOST_AFTER=N
 *                              after N frames of a stream, polls answer
 *                              Kolt_RET_LOST (the camera went away).
 *   LUMICOR_FAKE_KOLT_FAIL=NAME[,NAME...]
 *                              the named entry points (e.g.
 *                              Kolt_WMP_Video_GetVideoCtrl) answer
 *                              Kolt_RET_ERROR and do nothing else.
 * The environment is read when a connection opens and a stream begins; the
 * failing entry points at every call.
 *
 * Thread safety: every entry point may be called from any thread; a stream's
 * poll and frame requests come from one thread while queries and controls of
 * the same connection come from another.
 */
#include <stdint.h>

#define KOLT_WMP_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

enum {
    Kolt_RET_OK = 0,
    Kolt_RET_ERROR = -1,     /* a null argument, no scan started, a scripted failure */
    Kolt_RET_TIMEOUT = -2,   /* Kolt_WMP_Poll: nothing happened in time */
    Kolt_RET_NOT_FOUND = -3, /* no camera at that address, or a wrong identification */
    Kolt_RET_BAD_HANDLE = -4,
    Kolt_RET_NOT_SUPPORTED = -5, /* no such control, size or frame */
    Kolt_RET_LOST = -6,      /* Kolt_WMP_Poll: the camera went away */
};

/* Kolt_WMP_Poll's event bits. */
enum {
    Kolt_EVENT_VIDEO_DATA = 0x01,   /* a frame waits for Kolt_WMP_Video_RequestVideoData */
    Kolt_EVENT_PARAM_CHANGE = 0x10, /* a camera parameter changed; Kolt_WMP_GetParamChangeType tells which */
};

/* Kolt_WMP_GetParamChangeType's answers. */
enum {
    Kolt_PARAM_RESOLUTION = 0x01,
    Kolt_PARAM_VIDEO_CTRL = 0x02,
};

/* The one control id the camera has: exposure. */
enum { Kolt_CTRL_EXPOSURE = 9 };

/* What a scan reports of one camera (44 bytes). */
typedef struct KoltDeviceInfo {
    unsigned char reserved[24]; /* not read by the program; zero here */
    char address[20];           /* ANSI text; ends at a zero only when shorter than 20 */
} KoltDeviceInfo;

/* Starts (or goes on with) a scan of the network; the program passes 1. */
KOLT_WMP_API int Kolt_WMP_ScanDevice_Init(int mode);
/* Fills *info with the first camera found and *count with the number found
 * (0: none yet, info zeroed). */
KOLT_WMP_API int Kolt_WMP_Scan_GetDeviceInfo(KoltDeviceInfo* info, int* count);
/* Ends the scan; harmless without one. */
KOLT_WMP_API int Kolt_WMP_ScanDevice_UnInit(void);

/* A frame handed out by Kolt_WMP_Video_RequestVideoData: an int32 byte count
 * at byte 24 and the JPEG bytes from byte 28. Opaque: read it by offset and
 * give it back with Kolt_WMP_Video_ReleaseVideoData. */
typedef struct KoltVideoData KoltVideoData;
enum { Kolt_VIDEO_DATA_LENGTH_AT = 24, Kolt_VIDEO_DATA_BYTES_AT = 28 };

/* The frame sizes (400 bytes): four groups of 100 bytes, each an int32
 * enabled flag and 12 entries of 8 bytes whose first int32 is a packed size
 * (width << 16 | height); the rest of an entry is not used. */
typedef struct KoltAbility {
    unsigned char bytes[400];
} KoltAbility;
enum { Kolt_ABILITY_GROUPS = 4, Kolt_ABILITY_GROUP_BYTES = 100, Kolt_ABILITY_ENTRIES = 12,
       Kolt_ABILITY_ENTRY_BYTES = 8 };

/* One control's value and range (28 bytes). */
typedef struct KoltVideoCtrl {
    int32_t valid;
    int32_t minimum;
    int32_t current;
    int32_t maximum;
    int32_t step;
    int32_t defaultValue;
    int32_t flags;
} KoltVideoCtrl;

/* Opens a connection (*handle) to the camera at address; identification
 * is the program's five lower-case letters. */
KOLT_WMP_API int Kolt_WMP_ConnectDevice(int* handle, const char* address, const char* identification);
/* Starts the camera's stream at its current size. */
KOLT_WMP_API int Kolt_WMP_Video_Begin(int handle);
/* The camera's serial channel; the simulated camera has none to offer. */
KOLT_WMP_API int Kolt_WMP_Serial_Begin(int handle);
/* Waits up to timeoutMs for an event of the stream (*events: Kolt_EVENT_*). */
KOLT_WMP_API int Kolt_WMP_Poll(int handle, int* events, int timeoutMs);
/* Hands out the frame that Kolt_EVENT_VIDEO_DATA announced. */
KOLT_WMP_API int Kolt_WMP_Video_RequestVideoData(int handle, KoltVideoData** frame);
KOLT_WMP_API int Kolt_WMP_Video_ReleaseVideoData(int handle, KoltVideoData* frame);
/* Ends the stream; a poll waiting on it returns at once. */
KOLT_WMP_API int Kolt_WMP_Video_End(int handle);
/* Closes the connection (ending its stream) and frees its frames. */
KOLT_WMP_API int Kolt_WMP_Disconnect(int handle);
KOLT_WMP_API int Kolt_WMP_Video_GetAbility(int handle, KoltAbility* ability);
/* packedSize: width << 16 | height, one of the sizes of the ability. */
KOLT_WMP_API int Kolt_WMP_Video_SetResolu(int handle, uint32_t packedSize);
KOLT_WMP_API int Kolt_WMP_Video_GetResolu(int handle, uint32_t* packedSize);
/* Sets the control's current value (clamped to its range). */
KOLT_WMP_API int Kolt_WMP_Video_SetVideoCtrl(int handle, int controlId, KoltVideoCtrl* control);
KOLT_WMP_API int Kolt_WMP_Video_GetVideoCtrl(int handle, int controlId, KoltVideoCtrl* control);
/* General-purpose pins: eight, all low; setting them is refused. */
KOLT_WMP_API int Kolt_WMP_Gpio_SetAll(int handle, int value);
KOLT_WMP_API int Kolt_WMP_Gpio_GetAll(int handle, int* value);
KOLT_WMP_API int Kolt_WMP_Gpio_SetStatus(int handle, int pin, int status);
/* What the last Kolt_EVENT_PARAM_CHANGE was about (Kolt_PARAM_*). */
KOLT_WMP_API int Kolt_WMP_GetParamChangeType(int handle, int* type);

#ifdef __cplusplus
}
static_assert(sizeof(KoltDeviceInfo) == 44, "the device-information record is 44 bytes");
static_assert(sizeof(KoltAbility) == 400, "the ability record is 400 bytes");
static_assert(sizeof(KoltVideoCtrl) == 28, "the control record is 28 bytes");
#endif
