#pragma once
// The program's pictures compiled in as the resource "app_bitmaps"
// (app/BitmapIds.h names them).
#include <QImage>

// The picture with that resource id; null when there is none.
QImage LoadBitmapResource(int id);
