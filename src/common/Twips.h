#pragma once
// Twips and pixels: 1,440 twips to the inch, so 15 twips per pixel at 96 dots
// per inch, scaled by the primary screen's logical dots per inch
// (platform::Screens). Window geometry in twips is the window's outer
// rectangle (frame included) in the virtual screen, or in its parent for a
// child widget.

class QRect;
class QWidget;

namespace common::Twips {

double perPixelX();
double perPixelY();
/// Twips to whole pixels (rounded, halves to the even neighbour) and back.
int toPixelsX(double twips);
int toPixelsY(double twips);
/// A child rectangle given in twips (left, top, width, height), in pixels.
QRect toPixelsRect(double left, double top, double width, double height);
/// Places child w at a rectangle given in twips (left, top, width, height).
void placeChild(QWidget* w, double left, double top, double width, double height);
double fromPixelsX(double pixels);
double fromPixelsY(double pixels);
/// The primary screen's width and height in twips.
double screenWidth();
double screenHeight();

double formLeft(const QWidget* w);
double formTop(const QWidget* w);
double formWidth(const QWidget* w);
double formHeight(const QWidget* w);
void setFormLeft(QWidget* w, double twips);
void setFormTop(QWidget* w, double twips);
/// The outer width and height; the frame keeps its size.
void setFormWidth(QWidget* w, double twips);
void setFormHeight(QWidget* w, double twips);

} // namespace common::Twips
