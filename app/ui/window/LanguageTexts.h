#pragma once
// Puts the main window's texts of one language (app/MainTexts.h) into a form.
#include <QString>

class QWidget;

// For language 0, 1 or 2: the captioned buttons' pictures of that language
// (1041's disabled state shows its normal picture greyed), the symbol
// buttons' tooltips, the controls' captions, and for language 0 the
// copyright line into control 1166. Other values change nothing. Controls
// are the form's children named by a lower-case kind and their id
// ("button1041", "static1051"); a missing one is passed over. Buttons are
// CFxButton, captioned controls group boxes, labels or buttons.
void ApplyLanguageTexts(int language, QWidget* form, const QString& copyright);
