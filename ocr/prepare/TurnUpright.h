#pragma once
// A prepared page read upright: the orientation detector's quarter turn
// (TextOrientationDetector.h), found on the page as it was prepared, is
// applied to the prepared page itself, so that a page held sideways or
// upside down is neither prepared twice nor read as junk. A turn the
// characters do not agree on is not applied. Each decision is logged
// (RecognitionLog.h).
#include "ocr/OCREngine.h"
#include "ocr/prepare/PagePreparation.h"
#include "ocr/prepare/TextOrientationDetector.h"

// What TurnUpright found and did.
struct UprightTurn {
    TurnEvidence evidence;  // the detector's reading of the prepared page
    bool sure = false;      // the evidence is strong enough to turn by
    int applied = 0;        // the counterclockwise turn applied (0, 90, 180, 270)
};

// Whether the detector's evidence is strong enough to turn a page by: one
// character decided alone, or every counted character's sum clearly favours
// one turn over the next.
bool SureOfTurn(const TurnEvidence& evidence);

// Detects the prepared page's turn through engine (not owned) and, when
// sure and not upright, turns page.grey by it, keeping page.toPage the way
// back to the picture. Logs the turn used, or why none was. Nothing for an
// empty page or without engine.
UprightTurn TurnUpright(PreparedPage& page, COCREngine* engine);

// Turns a prepared page counterclockwise by angle (a multiple of 90
// degrees), its way back to the picture kept.
void TurnPreparedPage(PreparedPage& page, int angle);
