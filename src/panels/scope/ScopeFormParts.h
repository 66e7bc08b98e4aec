#pragma once
// Two plain containers of the scope panel that the enabling rules tell apart by
// type name: a picture box (never switched by the rules) and a line (the RMS
// peak marker, also never switched).

#include <QtWidgets/QFrame>

namespace panels::scopepanel {

class PictureBox : public QFrame {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "PictureBox")
public:
    using QFrame::QFrame;
};

class Line : public QFrame {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "Line")
public:
    using QFrame::QFrame;
};

} // namespace panels::scopepanel
