#pragma once
// A recording stand-in for a window, panel or object that the main window
// drives late-bound but that is not built yet (the scope panel, the motor
// panel, the tuner, the motor-file procedures, setup dialogs, tool windows).
//
// It implements the attach protocol, records every call in order (attach,
// release, property lets and gets, method calls), lets a test script return
// values and failures per member, and raises named events the way the real
// object would. Members are reached by name, as the late-bound calls of the
// host reach them:
//
//     scope->letMember("FrameText", text);          // property let
//     scope->setProperty("Initializing", true);     // the same through QObject
//     scope->invoke("ClearAlerts");                 // method call
//     scope->raiseEvent("ScopeHeightChanged", {3000});
//
// Names are matched without regard to case, as late binding matches them.

#include "uitools/UIuserControl.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>
#include <functional>

class QLabel;

class StandInWindow : public QWidget, public uitools::UIuserControl {
    Q_OBJECT
public:
    /// One recorded call.
    struct Call {
        enum Kind { Attach, Release, Let, Get, Invoke };
        Kind kind;
        QString name;      ///< member name as called ("AttachControl", "FrameText", ...)
        QVariantList args; ///< the value of a let, the arguments of a method
    };

    explicit StandInWindow(const QString& typeName, QWidget* parent = nullptr);
    ~StandInWindow() override;

    /// The type name the real object will report ("ScopeFormOwz", "toolAutoTune", ...).
    QString typeName() const { return m_typeName; }

    // -- attach protocol --------------------------------------------------
    void ReleaseControl() override;
    void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                       const QString& regName, const QString& regSect) override;
    int BarColor() const override { return 0; }
    QString VersionStr() const override;
    /// The window as its attach interface (UIRef / UIref / UIinfc of the real ones).
    uitools::UIuserControl* UIRef() { return this; }

    /// What the last attach gave; null after a release.
    netlib::NetLib* attachedNet() const { return m_net; }
    netlib::PhysDriveObj* attachedNode() const { return m_node; }
    bool isAttached() const { return m_attached; }

    // -- late-bound members -------------------------------------------------
    /// Property let: records, fails when scripted to, stores the value.
    void letMember(const QString& name, const QVariant& value);
    /// Property get: records; returns the scripted result, else the last let, else an invalid QVariant.
    QVariant getMember(const QString& name);
    /// Method call: records, fails when scripted to, returns the scripted result.
    QVariant invoke(const QString& name, const QVariantList& args = {});

    // -- scripting ------------------------------------------------------------
    /// The value a get or a method call of name returns from now on.
    void scriptResult(const QString& name, const QVariant& value);
    /// Makes every later call of name (let, get, method, or "AttachControl"/"ReleaseControl")
    /// raise an OutsideError with the description; an empty description clears it.
    void scriptFailure(const QString& name, const QString& description);

    // -- modal show -----------------------------------------------------------
    /// Shows the window modally, as the real dialog's modal show does: records
    /// "invoke Show(1)" and hands the window to the modal handler, which plays the
    /// user (tests raise the dialog's events there, or script its results) and
    /// returns when the user has closed the dialog. Without a handler the stand-in
    /// is closed at once. Failures scripted for "Show" are raised.
    void ShowModal();
    using ModalHandler = std::function<void(StandInWindow&)>;
    /// The handler of every later modal show (an empty function: none).
    static void setModalHandler(ModalHandler handler);

    // -- events ---------------------------------------------------------------
    /// Raises a named event (Qt signal eventRaised) with its arguments.
    void raiseEvent(const QString& name, const QVariantList& args = {});

    // -- record ---------------------------------------------------------------
    const QList<Call>& calls() const { return m_calls; }
    /// The record as readable lines: "AttachControl(node)", "AttachControl(Nothing)", "ReleaseControl",
    /// "let FrameText=text", "get Visible", "invoke NetRefs(node,net)"; object arguments appear as
    /// "node", "net" or another word the caller chose, null ones as "Nothing".
    QStringList callLog() const;
    /// Sees every call of every stand-in as it is recorded (tests follow the order
    /// across windows); an empty function: none.
    using CallObserver = std::function<void(const StandInWindow&, const Call&)>;
    static void setCallObserver(CallObserver observer);
    /// Number of recorded calls of name (any kind).
    int count(const QString& name) const;
    void clearCalls() { m_calls.clear(); }

Q_SIGNALS:
    /// A named event of the stand-in object.
    void eventRaised(const QString& name, const QVariantList& args);

protected:
    bool event(QEvent* e) override;

private:
    void record(Call::Kind kind, const QString& name, const QVariantList& args = {});
    void failIfScripted(const QString& name) const;
    void refreshText();
    static QString key(const QString& name) { return name.toLower(); }

    QString m_typeName;
    QList<Call> m_calls;
    QHash<QString, QVariant> m_values;  ///< last let per member
    QHash<QString, QVariant> m_results; ///< scripted results
    QHash<QString, QString> m_failures; ///< scripted failures
    netlib::NetLib* m_net = nullptr;
    netlib::PhysDriveObj* m_node = nullptr;
    bool m_attached = false;
    bool m_inLet = false;
    QLabel* m_text = nullptr;
};

/// The value's text as the call log writes it.
QString standInArgText(const QVariant& v);
