#pragma once
// "Motor Identity Setup": the motor's name (its user ID, at most 25 characters),
// the description of the mechanical system it was tuned with (parameter 388, at
// most 124 characters) and whether the program should stop asking at connection
// to re-tune this motor (field "Don't Ask About Load Change" of parameter 168).
// Opened from Edit > Motor ID... and after the tuning wizard's Finish.
//
// The dialog writes on OK only, and only what changed; editing needs access
// level 2. A motor that stops answering while the dialog is open disables its
// controls, and OK then writes nothing and says so.

#include "halvane/main/ShellWindows.h"
#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QPointer>
#include <cstdint>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace netlib {
class FieldObj;
}

namespace halvane {

class LiveWindowLink;

class frmMotorID : public SetupDialog, public SupportedMotorWindow {
    Q_OBJECT
public:
    static constexpr int kMaxUserId = 25;
    static constexpr int kMaxDescription = 124;

    explicit frmMotorID(QWidget* parent = nullptr);
    ~frmMotorID() override;

    void setIsForVyq(bool on) override { m_isForVyq = on; }
    bool IsForVyq() const { return m_isForVyq; }

    /// What OK has to write.
    struct Edits {
        bool canEdit = false;
        QString origUserId, userId;
        bool hasDescription = false;
        QString origDescription, description;
        bool hasDontAsk = false;
        std::int64_t storedDontAsk = 0;
        Qt::CheckState box = Qt::Unchecked;
    };
    struct Writes {
        std::optional<QString> userId;
        std::optional<QString> description; ///< already trimmed
        std::optional<std::int64_t> dontAsk;
    };
    /// The writes of OK: nothing without the edit right; the user ID when it differs
    /// (exactly); the description, trimmed, when its untrimmed text differs; the
    /// field as 1 for a ticked box and 0 otherwise (also grey), when it differs.
    static Writes plannedWrites(const Edits& in);

    /// "Available characters = " and the number left of the description.
    static QString charsLeftText(int used);
    /// Characters as the user counts them: a character outside the Basic Multilingual Plane
    /// (a pair of UTF-16 units) is one.
    static int characterCount(const QString& text);
    /// The first n characters of text; a pair is never cut.
    static QString firstCharacters(const QString& text, int n);

protected:
    void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) override;
    void ReleaseNodeRefs() override;
    void UpdateEnabling() override;
    void resetDesign() override;
    bool followsAccessLevel() const override { return true; }
    bool commit() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateCharsLeft();
    void descEdit_Change();
    void userIDedit_Change();

    QGroupBox* nameFrame = nullptr;
    QLineEdit* userIDedit = nullptr;
    QLabel* Label1 = nullptr;
    QGroupBox* descFrame = nullptr;
    QPlainTextEdit* descEdit = nullptr;
    QLabel* charsLbl = nullptr;
    QGroupBox* doNotAckFrame = nullptr;
    QLabel* optimizeLbl = nullptr;
    QCheckBox* dontOptimizeChk = nullptr;
    LiveWindowLink* m_live = nullptr;

    QPointer<netlib::FieldObj> m_dontAskFld;
    QString m_origUserID;
    QString m_origDesc;
    bool m_hasDesc = false;
    bool m_isForVyq = false;
    bool m_loading = false;
};

} // namespace halvane
