/*
 * Swaps the catalogue behind Qt's own texts; the old translator goes first, so English or a failed
 * load leaves none installed.
 */
#include "app/ui/window/QtTranslations.h"

#include <memory>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

std::unique_ptr<QTranslator> g_translator;  // UI thread only

} // namespace

bool InstallQtTranslations(int language)
{
    if (g_translator) {
        QCoreApplication::removeTranslator(g_translator.get());
        g_translator.reset();
    }
    if (language != 0 && language != 1)
        return true;  // Qt's texts are English already
    auto translator = std::make_unique<QTranslator>();
    // Language 1 gives Chinese for Taiwan, so load can find qtbase_zh_TW.
    const QLocale locale(QLocale::Chinese, QLocale::AnyScript, language == 0 ? QLocale::China : QLocale::Taiwan);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // Qt keeps only the pointer, so g_translator must own the object while it is installed.
    QCoreApplication::installTranslator(translator.get());
    g_translator = std::move(translator);
    return true;
}
