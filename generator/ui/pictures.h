#pragma once
// The program's pictures, drawn at run time: splash, About pictures in German and
// English, the box-mapping help, the logo and the small help symbol.
#include <QPixmap>

namespace orv {

inline constexpr int kStartPictureWidth = 500; // splash and About pictures
inline constexpr int kStartPictureHeight = 350;

QPixmap splashPicture();
QPixmap aboutPicture(bool german);
// 644x390: the axis combinations of box mapping.
QPixmap helpAutoPicture();
// 25x25 logo of the main window.
QPixmap logoPicture();
// 22x22 question mark that opens the box-mapping help.
QPixmap helpSymbolPicture();

} // namespace orv
