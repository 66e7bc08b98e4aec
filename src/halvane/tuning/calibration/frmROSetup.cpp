/*
 * Gives one node's jog acceleration an editor and puts the Configure and Abort buttons and the
 * status line of a calibration run around it. makeProcedure supplies the ROSetupObj to run;
 * bindProcedure points the editor at the node's live value and then calls fitEditor, which needs
 * that value's limits to size the field and the window.
 */
#include "halvane/tuning/calibration/frmROSetup.h"

#include "controls/ParamEditor.h"
#include "halvane/tuning/calibration/ROSetupObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QLocale>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QLineEdit>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace halvane {

frmROSetup::frmROSetup(QWidget* parent)
    : CalibrationWindow(QStringLiteral("frmROSetup"), QStringLiteral("Configure"), QStringLiteral("Abort"),
                        parent) {
    construct([this] { build(); });
}

void frmROSetup::build() {
    setWindowTitle(QStringLiteral("RO Setup Utility"));
    // The node's own description of P214 is its short key.
    ParamItem0 =
        makeEditor(this, QStringLiteral("ParamItem0"), 214, 0, 795, QStringLiteral("Jog Acceleration"));
    ParamItem0->setParamKey(QStringLiteral("JogAccel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdConfigure);
    buttons->addWidget(cmdAbort);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(ParamItem0);
    layout->addWidget(makeRefusedLabel(this));
    layout->addWidget(lblStatus);
    layout->addStretch(1);
    localizeCaptions();
}

ROSetupObj* frmROSetup::procedure() const {
    return static_cast<ROSetupObj*>(calibration());
}

std::unique_ptr<CalibrationProcedure> frmROSetup::makeProcedure() {
    return std::make_unique<ROSetupObj>();
}

void frmROSetup::bindProcedure() {
    // BindEditors: the editor edits the live node parameter.
    if (!m_node) return;
    netlib::PhysDriveObj* node = m_node;
    netlib::skipFailure([&] {
        const int n = ParamItem0->Parameter();
        // A node that lacks the parameter gives null here, which empties the editor and, on the
        // next line, disables it.
        ParamItem0->setValueObjRef(n != 0 && node->ParamExists(n) ? node->Param(n) : nullptr);
        ParamItem0->setEditorEnabled(ParamItem0->ValueObjRef() != nullptr);
    });
    fitEditor();
}

void frmROSetup::fitEditor() {
    // The field holds the widest value the parameter takes, also written with thousands separators.
    const netlib::ValueObj* v = ParamItem0->ValueObjRef();
    if (!v) return;
    // A fixed English locale, so the width does not depend on the user's settings: a limit of
    // 1500000 is measured as 1,500,000 and as 1500000.
    const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    const QFontMetrics fm = ParamItem0->editor()->fontMetrics();
    int widest = 0;
    // Both ends are measured because a negative minimum can be wider than the maximum.
    for (const double limit : {v->minValue(), v->maxValue()})
        for (const QString& text : {grouped.toString(limit, 'f', 0), QString::number(limit, 'f', 0)})
            widest = std::max(widest, fm.horizontalAdvance(text));
    const int margins = 2 * fm.averageCharWidth() + 12; // the frame and the text's margins
    // Only ever widens: binding to a value with narrow limits leaves the field as wide as it was.
    if (ParamItem0->EditorWidth() < widest + margins) ParamItem0->setEditorWidth(widest + margins);
    const QSize fits = sizeHint().expandedTo(minimumSizeHint());
    if (width() < fits.width() || height() < fits.height()) resize(size().expandedTo(fits));
}

} // namespace halvane
