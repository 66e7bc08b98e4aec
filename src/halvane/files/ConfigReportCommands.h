#pragma once
// The configuration report of the current node: one report window, made on the
// first request and refilled on the next, rebuilt on its Refresh, saved as a
// text file on its Save, forgotten when it closes.

#include "halvane/files/ConfigReportHost.h"
#include "halvane/files/frmReport.h"
#include "halvane/foundation/AttachedNode.h"
#include "halvane/foundation/MenuCommandPart.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace halvane {

/// Showing the report: what a key or a menu entry asks for.
class ConfigReportView {
public:
    virtual ~ConfigReportView() = default;
    /// Builds or rebuilds the report and shows its window.
    virtual void ShowConfigReport() = 0;
};

class ConfigReportCommands : public QObject, public ConfigReportView, public MenuCommandPart {
    Q_OBJECT
public:
    /// The report of subject's node and network, with the panel versions of host.
    ConfigReportCommands(const AttachedNode& subject, ConfigReportHost* host, QObject* parent = nullptr);
    ~ConfigReportCommands() override;

    /// Builds or rebuilds the report and shows its window; errors are logged.
    void ShowConfigReport() override;
    /// The report's menu entry.
    bool handleClick(const QString& name, int index) override;
    /// The open report window, or null.
    frmReport* reportWindow() const { return m_repForm; }
    /// Closes the report window (program end).
    void closeReport();

    /// Writes text to path (UTF-8, unchanged); the error text, or empty.
    static QString writeReportFile(const QString& path, const QString& text);

    void m_repForm_Closing();
    void m_repForm_RebuildContents();
    void m_repForm_SaveReport(QString& filePath);

private:
    const AttachedNode& m_subject;
    ConfigReportHost* m_host;
    QPointer<frmReport> m_repForm;
};

} // namespace halvane
