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
 *                              careless module might.
 */

#define KOLT_WMP_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

enum {
    Kolt_RET_OK = 0,
    Kolt_RET_ERROR = -1, /* a null argument, or no scan started */
};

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

#ifdef __cplusplus
}
static_assert(sizeof(KoltDeviceInfo) == 44, "the device-information record is 44 bytes");
#endif
