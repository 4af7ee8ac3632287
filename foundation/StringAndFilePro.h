#pragma once
// Text, path and digest helpers that the program exports for other programs.
// Narrow texts are UTF-8 unless a member names GBK. Code page numbers follow
// Windows: 0 and 0xFFFFFFFF stand for the system's narrow page (UTF-8 here),
// 65001 is UTF-8 and 936 is GBK; no other page is known.
#include <memory>

#include "foundation/Export.h"

class LUMICOR_EXPORT CStringAndFilePro {
public:
    CStringAndFilePro();
    ~CStringAndFilePro();
    // Copies own their piece lists.
    CStringAndFilePro(const CStringAndFilePro& other);
    CStringAndFilePro& operator=(const CStringAndFilePro& other);

    // 0 converted without loss; 1 out too small (nothing written), unknown page
    // or no text; 4 characters were lost (out is emptied), or the result holds
    // two replacement characters in a row (out keeps it).
    static int ConvertWChar2Char(const wchar_t* text, char* out, int outSize, unsigned int codePage);
    // 0 converted with its terminator; 1 when it would need more than outSize
    // wide characters (nothing written), the page is unknown or there is no text.
    static int ConvertChar2WChar(const char* text, wchar_t* out, int outSize, unsigned int codePage);
    // False, with nothing written, when the result and its terminator need
    // more than outSize bytes.
    static bool GBK2UTF8(const char* text, char* out, int outSize);
    static bool UTF82GBK(const char* text, char* out, int outSize);
    // An unknown source page gives the empty text and true; an unknown target
    // page gives false.
    static bool ConvertACP(const char* text, char* out, int outSize, unsigned int fromCodePage,
                           unsigned int toCodePage);

    // 65001 when the text reads back unchanged as UTF-8, else 936 when it does
    // as GBK, else -1.
    static int CheckACP(const char* text);
    static bool is_str_utf8(const char* text);
    static bool IsGBK(const char* text);
    // True when no byte has its high bit set (the empty text included).
    static bool IsASCII(const char* text);

    // The lower-cased text after the last "." of the file name, without the
    // dot, into out (16 characters): 0, or 3 when it has 16 or more characters
    // (or there is no path or out), with out untouched.
    static int GetFileExtensionName(const wchar_t* path, wchar_t* out);
    static int GetFileExtensionName(const char* path, char* out);
    // The file type code of the extension: -1 none, -2 unknown.
    static int CheckFileType(const wchar_t* path);
    static int CheckFileType(const char* path);
    // Makes sure the folder of a file path exists (a path naming an existing
    // folder is itself enough).
    static bool CheckPath(const wchar_t* path);
    static bool CheckPath(const char* path);

    // Digits only, with one leading sign allowed before at least one digit.
    static bool IsNumber(const wchar_t* text);
    static bool IsNumber(const char* text);
    // ASCII letters and the characters of allowed only.
    static bool IsLetters(const wchar_t* text, const wchar_t* allowed);
    static bool IsLetters(const char* text, const char* allowed);

    // out receives 32 lower-case hexadecimal digits and a terminator. The
    // wide text is digested as UTF-8.
    static bool GetMD5FromString(const wchar_t* text, wchar_t* out);
    static bool GetMD5FromString(const char* text, char* out);
    // A file that cannot be read, or an empty one, gives the empty text; the
    // result is false only without a path or out.
    static bool GetMD5FromFile(const wchar_t* path, wchar_t* out);
    static bool GetMD5FromFile(const char* path, char* out);

    // TEA over 8-byte blocks (the last one filled with zero bytes), written as
    // upper-case hexadecimal text without a terminator. keyHex holds up to 32
    // hexadecimal digits of the 16-byte key. outLength holds the room on entry
    // and the amount written on success.
    static bool EncryptString(const unsigned char* data, unsigned int length, const char* keyHex,
                              unsigned char* out, unsigned int& outLength);
    static bool DecryptString(const unsigned char* hexText, unsigned int length, const char* keyHex,
                              unsigned char* out, unsigned int& outLength);

    // Splits text at each occurrence of delimiter into the list of its width and
    // gives the number of pieces. The empty text gives 0 and keeps the list; an
    // empty delimiter gives the whole text as one piece.
    unsigned int SpliteString(const wchar_t* text, const wchar_t* delimiter);
    unsigned int SpliteString(const char* text, const char* delimiter);
    // 0 copied (or, with a null buffer, size set to the length + 1); 1 size is
    // too small; 2 no such piece.
    int GetSplitedString(unsigned int index, wchar_t* buffer, unsigned int& size);
    int GetSplitedString(unsigned int index, char* buffer, unsigned int& size);

private:
    struct Pieces;
    // The piece lists, made on first use.
    Pieces& Block();
    std::unique_ptr<Pieces> m_pieces;
};
