#pragma once
// The E-stop deceleration dialog: the rate (parameter 102) on a working copy
// made when the window is created, and an information panel listing the five
// kinds of stop that ramp at this rate, those the node is not set up for in grey.
// Who asked for the dialog (Caller 1: the node stop dialog) counts for item 4.

#include "halvane/setup/DialogArguments.h"
#include "halvane/windowkit/SetupDialog.h"

#include <array>
#include <memory>

class QGroupBox;

namespace controls {
class RichTextBox;
}

namespace halvane {

class frmEstopDecelSetup : public SetupDialog, public CalledDialog {
    Q_OBJECT
public:
    explicit frmEstopDecelSetup(QWidget* parent = nullptr);
    ~frmEstopDecelSetup() override;

    void setCaller(std::int32_t caller) override { m_caller = caller; }
    std::int32_t Caller() const { return m_caller; }

    /// What decides the five items of the information panel.
    struct ItemInputs {
        std::int32_t caller = 0;
        std::int64_t stopStyle = 0;       ///< "Stop Style" of 186
        std::int64_t nodeStop = 0;        ///< "Node Stop" of 390
        double nodeStopSources = 0;       ///< parameter 396
        std::int64_t limitStopType = 0;   ///< "Limit Stop Type" of 171
        std::int64_t limitSwitchMode = 0; ///< "Limit Switch Mode" of 171
    };
    /// Items 1 to 5 black (true) or grey.
    static std::array<bool, 5> itemFlags(const ItemInputs& in);
    /// The information document for the item flags, with the texts of the string table.
    static QString infoDocument(const std::array<bool, 5>& flags);

    void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                       const QString& regName, const QString& regSect) override;

protected:
    bool followsAccessLevel() const override { return true; }
    bool commit() override;
    void UpdateEnabling() override;
    void ReleaseNodeRefs() override;
    void unloadSteps() override {}
    void resetDesign() override;

private:
    std::int32_t m_caller = 0;
    std::unique_ptr<netlib::ValueObj> m_workingCopy;
    bool m_copyFilled = false;
    controls::ParamEditor* m_editor = nullptr;
    QGroupBox* m_rtfInfoFrame = nullptr;
    controls::RichTextBox* m_rtfInfo = nullptr;
};

} // namespace halvane
