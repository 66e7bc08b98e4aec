/*
 * Plain value record that clsMonitors fills for one monitor and keeps in its list. The setters
 * store what they are given and derive nothing, so whoever changes an edge must also set the width
 * or height that depends on it.
 */
#pragma once
// The bounds and work area of one monitor, in pixels of the virtual screen
// (right and bottom exclusive). No behaviour of its own.

#include <QtCore/QtGlobal>

namespace halvane {

class clsMonitor {
public:
    qint32 Handle() const { return m_handle; }
    void setHandle(qint32 v) { m_handle = v; }
    qint32 Height() const { return m_height; }
    void setHeight(qint32 v) { m_height = v; }
    qint32 Width() const { return m_width; }
    void setWidth(qint32 v) { m_width = v; }
    qint32 Left() const { return m_left; }
    void setLeft(qint32 v) { m_left = v; }
    qint32 Right() const { return m_right; }
    void setRight(qint32 v) { m_right = v; }
    qint32 Top() const { return m_top; }
    void setTop(qint32 v) { m_top = v; }
    qint32 Bottom() const { return m_bottom; }
    void setBottom(qint32 v) { m_bottom = v; }
    qint32 WorkLeft() const { return m_workLeft; }
    void setWorkLeft(qint32 v) { m_workLeft = v; }
    qint32 WorkRight() const { return m_workRight; }
    void setWorkRight(qint32 v) { m_workRight = v; }
    qint32 WorkTop() const { return m_workTop; }
    void setWorkTop(qint32 v) { m_workTop = v; }
    qint32 WorkBottom() const { return m_workBottom; }
    void setWorkBottom(qint32 v) { m_workBottom = v; }

private:
    // Stays 0 in the record that stands for the whole screen when no monitors are reported.
    qint32 m_handle = 0;
    // Bottom minus top of the bounds, not of the work area.
    qint32 m_height = 0;
    qint32 m_width = 0;
    qint32 m_left = 0;
    qint32 m_right = 0;
    qint32 m_top = 0;
    qint32 m_bottom = 0;
    // Virtual screen coordinates like the bounds, not offsets inside the monitor.
    qint32 m_workLeft = 0;
    qint32 m_workRight = 0;
    qint32 m_workTop = 0;
    qint32 m_workBottom = 0;
};

} // namespace halvane
