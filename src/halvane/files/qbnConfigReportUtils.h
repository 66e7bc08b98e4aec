#pragma once
// The configuration report: the printable record of how one node is set up,
// written into a report's content (file, identity, firmware, exception history,
// every parameter by group, the setup sections and the software versions).
// Every error inside a build becomes one item line with its description, and
// the build goes on.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace netlib {
class NetLib;
class NumberObj;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class ReportContent;
class frmReport;

namespace qbnConfigReportUtils {

/// A new report window with Net, Node and LeftJustifyLeft set and the report
/// built (not yet shown). controlVersions: the owner's ControlVersionReport,
/// null when it has none.
frmReport* CreateConfigReport(netlib::PhysDriveObj* node, netlib::NetLib* net, const QStringList* controlVersions,
                              const QString& title, bool showAll);
/// Fills report (new or just emptied); node may be null.
void BuildConfigReport(netlib::PhysDriveObj* node, ReportContent& report, netlib::NetLib* net,
                       const QStringList* controlVersions, const QString& title, bool showAll);

void AddParamLine(ReportContent& report, netlib::ValueObj* value, bool showAll, bool highlightedOnly);
QString ParamLabel(const netlib::ValueObj* value);
QString ValueWithUnit(const netlib::NumberObj* number);
QString ParamDetailText(const netlib::ValueObj* value);
void AddFieldLines(ReportContent& report, const netlib::ValueObj* value, bool highlightedOnly);
QString OnOffText(bool flag);
void AddVersionSection(ReportContent& report, const QStringList* controlVersions, netlib::NetLib* net);
QString FormatVersionText(const QString& text, bool stripPath);
/// Removes every occurrence of the program folder's parent (with its trailing
/// separator) from text.
QString StripAppParent(const QString& text);
/// The same with the program folder given.
QString StripAppParent(const QString& text, const QString& appFolder);
/// The installer's display name, or "N/A".
QString GetInstallerVersion();
/// The installer's uninstall key below HKEY_LOCAL_MACHINE.
QString installerKeyPath();

} // namespace qbnConfigReportUtils
} // namespace halvane
