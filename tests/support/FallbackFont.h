#pragma once
// The windows as a machine without the windows' font shows them: while a FallbackFont lives,
// every family the program maps onto Liberation Sans ("Arial", ...) is drawn in DejaVu Sans,
// the font fontconfig falls back on there (wider than Arial). Windows made meanwhile are laid
// out in it; the program's own mapping comes back at the end.

#include "platform/gui/WindowFonts.h"

#include <QtGui/QFontDatabase>

namespace testsupport {

class FallbackFont {
public:
    FallbackFont() {
        QList<platform::WindowFonts::Face> faces = platform::WindowFonts::faces();
        for (platform::WindowFonts::Face& face : faces)
            if (face.family == QLatin1String("Liberation Sans")) face.family = QStringLiteral("DejaVu Sans");
        platform::WindowFonts::use(faces);
        dropMadeFonts();
    }
    ~FallbackFont() {
        platform::WindowFonts::use();
        dropMadeFonts();
    }
    FallbackFont(const FallbackFont&) = delete;
    FallbackFont& operator=(const FallbackFont&) = delete;

private:
    // Qt keeps the face it found for a family until the font database changes: a font added and
    // taken away again is such a change.
    static void dropMadeFonts() {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        if (id >= 0) QFontDatabase::removeApplicationFont(id);
    }
};

} // namespace testsupport
