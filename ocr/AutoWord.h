#pragma once
// Writes recognised text as a Word document: a WordprocessingML package
// (.docx) made with libzip, holding one bold paragraph per text line in the
// East-Asian Song face, then one empty paragraph. No word processor is
// started; the desktop opens the file afterwards.
#include <string>

// The East-Asian face the runs ask for; a system without it substitutes its
// own Song face.
inline constexpr const char* kWordEastAsiaFont = "AR PL SungtiL GB";

// document.xml for the text (UTF-8; lines end at "\r\n", a lone "\r" or "\n").
// Markup characters are escaped, characters XML 1.0 forbids dropped.
std::string WordDocumentXml(const std::string& utf8Text);

class CAutoWord {
public:
    virtual ~CAutoWord();  // Quit

    // The document's path, UTF-8.
    void SetPath(const std::string& path) { m_path = path; }
    const std::string& Path() const { return m_path; }
    // The text in GBK, kept as UTF-8. Text that does not convert is kept empty.
    void SetText(const std::string& gbkText);
    const std::string& Text() const { return m_text; }

    // 0 when the package is written at the path, 1 otherwise. Written to a
    // temporary name in the target folder and renamed, so a failure leaves
    // no partial file and an old file whole. Any thread.
    int CreateDocument();
    // Nothing: no application is started.
    void Quit() {}

private:
    std::string m_path;
    std::string m_text;
};
