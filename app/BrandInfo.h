#pragma once
// The branding a delivered copy of the program carries: the logo and the
// link it opens, the splash picture, and the copyright line under the
// preview. Filled once at start-up from "data.dat" beside the program (our
// own layout, docs/data-dat.md); read-only afterwards. UI thread only.
#include <optional>
#include <string>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

class CBrandInfo {
public:
    QString link;                // http:// or https:// only; empty: the logo opens nothing
    QImage logo;
    QImage splash;               // null: no splash window; may have an alpha channel
    bool copyrightVisible = true;
    QString copyrightLine;

    // Reads the branding file into the record; an item the file does not
    // hold keeps its value. -1 when the file cannot be opened, with its path
    // and the cause on one line of standard error. Otherwise 0, also for a
    // damaged file, whose faults go on one line of standard error: a bad
    // magic or version or a file over 16 MiB gives nothing; an item running
    // past the end ends the reading (earlier items stay taken); a text over
    // 255 bytes or not UTF-8, a picture that is no PNG or over 4096 x 4096,
    // and a link other than http or https are left out.
    int Load(const std::wstring& path);

    // One stored text: its u32 length at pos, then that many UTF-8 bytes.
    // Returns the position just after it, or -1 when it runs past the end of
    // the contents. out is the text, or nothing when the text is refused
    // (over 255 bytes, not UTF-8).
    static qsizetype DecodeText(const QByteArray& contents, qsizetype pos, std::optional<QString>& out);

private:
    // Takes the items of the file's contents; each fault adds one phrase.
    void TakeContents(const QByteArray& contents, QStringList& faults);
};
