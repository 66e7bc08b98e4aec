#pragma once
// "Fine Tuning": trims a tuned motor between quietness and stiffness while it
// runs. The check box "Apply Fine Tuning" is bound to the field "Enable Fine
// Tuning" of parameter 168, the slider (0 to 31) to the fine-tuning value,
// parameter 352. Every change the user makes is written at once; there is no
// OK. The window follows the node (both controls move with the motor's values)
// and its controls are usable only while the window is active, the node's
// access level is 1 or more and the motor answers. A change refused because a
// procedure holds the setting puts the control back to the motor's value and
// names the setting and the reason under the controls.

#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QPointer>

class QCheckBox;
class QFrame;
class QLabel;
class QSlider;

namespace netlib {
class FieldObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class LiveWindowLink;

class frmFineTuning : public SetupDialog {
    Q_OBJECT
public:
    static constexpr int kMin = 0;
    static constexpr int kMax = 31;

    explicit frmFineTuning(QWidget* parent = nullptr);
    ~frmFineTuning() override;

    /// The slider position a fine-tuning value shows: the nearest whole number,
    /// a half to the even neighbour (18.5 shows 18, 19.5 shows 20).
    static int sliderPositionOf(double value);

    /// The ticks and the window's active state.
    LiveWindowLink& live() const { return *m_live; }
    /// The controls are usable now.
    bool controlsEnabled() const;

protected:
    void BindNode(netlib::PhysDriveObj* node) override;
    void BindNetwork(netlib::NetLib* net) override;
    void ReleaseNodeRefs() override;
    void UpdateEnabling() override;
    bool followsAccessLevel() const override { return true; }
    /// Level 1 or more edits here.
    bool nodeEditRight() const override;
    void resetDesign() override;

private:
    void enableSliderCheckbox_Click(bool checked);
    void TuningSlider_Change(int position);
    void m_fineTuneFld_UpdateView();
    void m_fineTunePosn_ValueChanged(double newVal);
    void dropValues();
    /// Puts the slider at position without writing.
    void showPosition(int position);

    QCheckBox* enableSliderCheckbox = nullptr;
    QSlider* TuningSlider = nullptr;
    QLabel* quietLabel = nullptr;
    QLabel* stiffLabel = nullptr;
    QLabel* fineTuningLabel = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* Line1 = nullptr;
    LiveWindowLink* m_live = nullptr;

    QPointer<netlib::ValueObj> m_fineTunePosn;
    QPointer<netlib::FieldObj> m_fineTuneFld;
    QList<QMetaObject::Connection> m_valueSinks;
    /// While set, the check box and the slider write nothing (binding, updates from the node).
    bool m_initializing = false;
};

} // namespace halvane
