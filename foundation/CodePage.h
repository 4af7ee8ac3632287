#pragma once
// Conversions between wide text and the narrow code pages the program uses,
// and local-time texts built from a pattern. Code pages are given by their
// Windows numbers: 0 the system's ANSI page (UTF-8 here) and 65001 UTF-8.
#include <string>

constexpr int CP_ACP = 0;
constexpr int CP_UTF8 = 65001;

// Converts srcLen wide characters into dst. dstSize holds the room on entry and
// the bytes written on success. No terminator is added. 0, -5 or -25999.
int WideToMultiByte(const wchar_t* src, int srcLen, char* dst, int* dstSize, int codePage);
// On success out holds exactly the converted bytes; on failure it is emptied.
int WideToMultiByteString(const std::wstring& src, std::string& out, int codePage);
// Converts srcLen bytes of the ANSI page into dst (dstSize in wide characters,
// in and out). 0 or -5.
int MultiByteToWide(const char* src, int srcLen, wchar_t* dst, int* dstSize);
// Re-encodes srcLen bytes from one page to the other. 0, -5, -12 or -25999.
int ConvertCodePage(const char* src, int srcLen, char* dst, int* dstSize, int fromPage, int toPage);
// On success out holds the converted bytes; on failure it is left unchanged.
int ConvertCodePageString(const std::string& src, int fromPage, std::string& out, int toPage);

// mode 0: leading occurrences, 1: trailing occurrences, 2: the first `count`
// occurrences, 3: the last `count` occurrences, 4: every occurrence; other
// modes give the text unchanged.
std::string ReplaceInString(int mode, const std::string& text, const std::string& pattern,
                            const std::string& replacement, int count = 1);

// The pattern with "yyyy", "yy", "MM", "dd", "hh", "mm", "ss" and "zzz"
// replaced by the current local time (platform clock).
std::string FormatLocalTime(const std::string& pattern);

std::string ToUpper(const std::string& text);
std::string ToLower(const std::string& text);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);
