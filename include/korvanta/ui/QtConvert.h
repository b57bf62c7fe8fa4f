// The edge between the engine's values and Qt's: text in the process's ANSI
// code page and QString, file names and the bytes the file system holds,
// TColor and QColor, TFont and QFont, TAlignment and Qt's alignment flags.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <string>

#include "korvanta/Graphics.h"

namespace kvt {

// Engine text (ANSI code page) to a QString, and back; a character the code
// page cannot hold becomes "?", as it does at every other edge.
QString ToQString(const std::string& ansi);
std::string FromQString(const QString& text);

// File names are passed to the system as bytes: these keep them as the file
// system has them, whatever the ANSI code page.
QString FileNameToQString(const std::string& fileName);
std::string FileNameFromQString(const QString& fileName);

// An RGB colour as it is; a system colour through the matching role of
// Palette (clWindow the base, clWindowText the text, clBtnFace the button
// ...), so that a grid follows the desktop's theme.
QColor ToQColor(TColor color, const QPalette& palette);

// Font: the framework's default font ("MS Sans Serif" 8 pt, which no desktop
// here has) maps to Base, the desktop's font; any other name and size are
// taken as they are. The styles apply to both.
QFont ToQFont(const TFont& font, const QFont& base);

Qt::Alignment ToQtAlignment(TAlignment alignment);

}  // namespace kvt
