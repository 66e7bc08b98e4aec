/*
 * Writes the setup record of one drive node into a ReportContent, either in a new window
 * (CreateConfigReport) or into content the caller already has (BuildConfigReport). A Build holds
 * the node, the target and what the sections share, and its run() goes through the sections in a
 * fixed order. Reads from the node go through step() or line(), so an error costs a line or a
 * section while the following steps still run. featureMask, filled first, decides which setup
 * lines appear, and count13, gathered while the drive section is written, decides whether group 13
 * appears. Numbering and left justification are modes of the report itself, so code that switches
 * them off has to switch them back.
 */
#include "halvane/files/qbnConfigReportUtils.h"

#include "common/CRegistry.h"
#include "common/StringTable.h"
#include "halvane/files/ReportContent.h"
#include "halvane/files/frmReport.h"
#include "netlib/api/CTimerMM.h"
#include "netlib/api/CreateObject.h"
#include "netlib/api/DalMGutils.h"
#include "netlib/api/DriveInfoObj.h"
#include "netlib/api/ErrorCodeObj.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/Flasher.h"
#include "netlib/api/LineSetupObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SetupTextObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/TextBlockObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <exception>
#include <functional>
#include <memory>

using netlib::FieldObj;
using netlib::NumberObj;
using netlib::OutsideError;
using netlib::PhysDriveObj;
using netlib::ValueObj;

namespace halvane::qbnConfigReportUtils {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString S(int id) {
    return common::LoadResString(id);
}

// Turns a null object into a raised error, so that the enclosing step writes for instance "Object
// variable not set (DriveInfo)" where a plain dereference would end in undefined behaviour.
template <class T> T* need(T* object, const char* what) {
    if (!object)
        throw OutsideError(91, QStringLiteral("qbnConfigReportUtils"),
                           QStringLiteral("Object variable not set (%1)").arg(QLatin1String(what)));
    return object;
}

/// Runs one step of a build; an error becomes an item line with its text.
void step(ReportContent& report, const std::function<void()>& body) {
    // Lines the body wrote before its error stay in the report. Steps nest: an error handled by an
    // inner step does not end the outer one, so the granularity of the steps decides how much is
    // lost.
    netlib::skipFailure(body,
                        [&](const QString& description) { report.AddItemLine(QString(), description); });
}

/// Refreshes a volatile value; a failed read raises like any node error.
void refreshIfVolatile(ValueObj* v) {
    // Values that are not volatile are shown as they stand, without another read.
    if (!v->IsVolatile()) return;
    v->Refresh();
    // Refresh leaves its failure in the value's last error. Raising it here keeps a stale number
    // from being printed: the caller's step writes "name: error text" and skips the parameter
    // line.
    if (v->LastErrorCode() != 0)
        throw OutsideError(v->LastErrorCode(), QStringLiteral("ValueObj:Refresh"),
                           QStringLiteral("%1: %2").arg(v->ParamName(), v->LastErrorText()));
}

/// The state of one build.
struct Build {
    // Not null: BuildConfigReport deals with a missing node before it makes a Build.
    PhysDriveObj* node;
    ReportContent& report;
    bool showAll;
    // Stays 0 when the node has no setup text or reading it fails; the lines that depend on its
    // bits are then left out.
    std::int32_t featureMask = 0;
    // Number of group 13 parameters, counted in driveInformation and used in setupSections.
    int count13 = 0;
    // Set once the foldback heading is written, so that up to three foldback lines share one
    // heading.
    bool specialHeading = false;

    bool hasSetup() const { return node->SetupText() != nullptr; }
    // On node type 96, groups 12 and 13 show highlighted fields alone; in other cases fields that
    // are not zero are shown too.
    bool highlightedOnly(int group) const { return (group == 12 || group == 13) && node->NodeType() == 96; }

    /// Lists every parameter of group, each as one step; pred filters.
    int listGroup(int group, const std::function<bool(ValueObj*)>& pred = {}) {
        int listed = 0;
        for (ValueObj* v : node->ParamsByName()) {
            // An empty pred converts to false and so filters nothing.
            if (v->ParamGroup() != group || (pred && !pred(v))) continue;
            // Counted ahead of the step, so a parameter whose read fails is included in the
            // result.
            ++listed;
            step(report, [&] {
                refreshIfVolatile(v);
                AddParamLine(report, v, showAll, highlightedOnly(group));
            });
        }
        return listed;
    }

    /// A group with its heading; false when it holds no parameter.
    bool AddParamGroup(int group) {
        // Looks for a member first, because a heading cannot be taken back once it is in the
        // report. The result also tells callers whether to add their own lines below the group.
        bool any = false;
        for (ValueObj* v : node->ParamsByName())
            if (v->ParamGroup() == group) {
                any = true;
                break;
            }
        if (!any) return false;
        report.AddMajorHeader(ValueObj::GroupName(group) + QLatin1Char(':'));
        listGroup(group);
        return true;
    }

    // Takes the value as a function so that it is worked out inside the step. If it raises,
    // AddItemLine is not reached and the error line stands without the label.
    void line(const QString& label, const std::function<QString()>& value) {
        step(report, [&] { report.AddItemLine(label, value()); });
    }

    void run(const QString& title, netlib::NetLib* net, const QStringList* controlVersions);
    void fileInformation(const QString& title);
    void driveInformation(const QString& title);
    void exceptionHistory();
    void setupSections();
    void closingSections();
};

// The order matters beyond the layout: fileInformation fills featureMask and driveInformation
// counts group 13, and setupSections needs both. The sections called without a step here wrap
// their own reads in steps.
void Build::run(const QString& title, netlib::NetLib* net, const QStringList* controlVersions) {
    fileInformation(title);
    step(report, [&] { driveInformation(title); });
    step(report, [&] { exceptionHistory(); });
    setupSections();
    closingSections();
    step(report, [&] { AddVersionSection(report, controlVersions, net); });
}

void Build::fileInformation(const QString& title) {
    step(report, [&] {
        if (netlib::SetupTextObj* st = node->SetupText()) {
            featureMask = st->FeatureMask();
            // Clears the sign bit and keeps the lower 31 bits: -1 becomes 2147483647, and
            // -2147483648 becomes 0. Adding 0x7FFFFFFF before the 1 keeps each sum within 32 bits,
            // since the mask is negative here.
            if (featureMask < 0) featureMask = featureMask + 0x7FFFFFFF + 1;
        }
    });
    step(report, [&] {
        // Without a title of its own the report is named by the node number. With one, the number
        // would be missing, so driveInformation adds it as a line at its end.
        report.setReportTitle(title.isEmpty() ? S(3006) + QString::number(node->NodeNumber()) : title);
    });
    step(report, [&] { report.setFootingCenter(node->UserID() + S(4051)); });
    report.AddMajorHeader(S(3062));
    line(S(3063), [&] {
        const QString file = node->ConfigFileName();
        if (file.isEmpty()) return QStringLiteral("*Unsaved Motor File*");
        return file + S(4051) + (node->ConfigModified() ? S(3051) : QString());
    });
    line(S(3065), [&] { return node->UserID(); });
}

void Build::driveInformation(const QString& title) {
    report.AddMajorHeader(S(5150));
    line(S(3013), [&] { return need(node->DriveInfo(), "DriveInfo")->ModelName() + u' ' + node->ModelText(); });
    line(S(3014), [&] {
        // Shows parameter 21 as exactly four hex digits: the zeros in front fill up short numbers
        // and right(4) cuts the surplus. 0x5 gives "0005" from "0005", 0x12 gives "0012" from
        // "00012", and 0x12345 gives "2345".
        const auto p21 = static_cast<qint64>(node->Param(21)->Value()->DblValue());
        const QString hex = QStringLiteral("000") + QString::number(p21, 16).toUpper();
        return node->FirmwareVersionText() + u' ' + node->FirmwareRevision() + QStringLiteral("  0x") + hex.right(4);
    });
    line(S(3036), [&] { return node->OnlineStateText(); });
    for (ValueObj* v : node->ParamsByName()) {
        // Has to come before the group 0 test, whose continue would skip the count.
        if (v->ParamGroup() == 13) ++count13;
        if (v->ParamGroup() != 0) continue;
        step(report, [&] {
            refreshIfVolatile(v);
            AddParamLine(report, v, showAll, false);
        });
    }
    step(report, [&] {
        const int type = node->NodeType();
        // The sign of parameter 17 picks the text, and zero counts as not negative. Types 95 and
        // 96 get no such line.
        if (type != 95 && type != 96 && node->ParamExists(17))
            report.AddItemLine(S(3037), node->Param(17)->Value()->DblValue() < 0 ? S(3052) : S(3053));
    });
    // A mask other than 0 means that fileInformation found a setup text. The lines below still
    // fetch it anew through need(), so one that is gone by then gives an error line.
    if (featureMask != 0) {
        line(S(3031), [&] { return need(node->SetupText(), "SetupText")->CommandInputModeText(); });
        step(report, [&] {
            netlib::SetupTextObj* st = need(node->SetupText(), "SetupText");
            if (st->FeatureMask() & 0x70) report.AddItemLine(S(3040), st->HlfbText());
        });
        line(S(3042), [&] {
            QString text;
            // A separate flag, because a matching choice may have an empty name. Without a match
            // the raw choice number is printed after S(4084).
            bool found = false;
            for (netlib::ValNumObj* item : node->InputLimitChoices())
                if (item->NumVal() == node->InputLimitChoice()) {
                    text = item->ItemName();
                    found = true;
                }
            return found ? text : S(4084) + QString::number(node->InputLimitChoice());
        });
        if (featureMask & 0x80)
            line(S(3045), [&] { return need(node->SetupText(), "SetupText")->AnalogFilterText(); });
    }
    if (!title.isEmpty()) line(S(5106), [&] { return QString::number(node->NodeNumber()); });
}

void Build::exceptionHistory() {
    const netlib::NetList<netlib::NetObject>* history = node->ExceptionHistory();
    // No history object means no section at all, whereas an empty history still gets its heading
    // and one line, S(3086).
    if (!history) return;
    // Kept to be put back at the end. The entries are read inside a step, so an error among them
    // still reaches the two restoring calls below.
    const bool justify = report.LeftJustifyLeft();
    report.setLeftJustifyLeft(false);
    report.AddMajorHeader(S(3081));
    report.setNumberedItems(false);
    step(report, [&] {
        if (history->Count() == 0) {
            report.AddItemLine(QString(), S(3086));
            return;
        }
        if (!node->HistoryHeading().isEmpty()) report.AddSingleItem(node->HistoryHeading());
        const int count = history->Count();
        for (int i = 0; i < count; ++i) {
            // Item counts from 1, while the printed labels count from 0.
            netlib::NetObject* entry = history->Item(i + 1);
            if (entry->typeName() == QStringLiteral("ErrorCodeObj")) {
                // With three entries the labels are S(3085) + "0", "1" and S(3084) + "2". A single
                // entry is labelled as the first, since that case is tested first.
                QString label = QString::number(i);
                if (i == 0)
                    label = S(3085) + label;
                else if (i == count - 1)
                    label = S(3084) + label;
                // The static_cast relies on the typeName test above.
                report.AddItemLine(label, static_cast<netlib::ErrorCodeObj*>(entry)->EntryText());
            } else {
                auto* field = need(qobject_cast<FieldObj*>(entry), "FieldObj");
                const QString name = field->FieldName();
                // Keeps the part of the name before the first " - ", so "Abc - def" prints as
                // "Abc"; a name without it is printed whole.
                const qsizetype cut = name.indexOf(QStringLiteral(" - "));
                const bool grey = !field->Highlight();
                report.AddItemLine(field->FieldDescription(), cut < 0 ? name : name.left(cut), QStringLiteral("Arial"),
                                   9, false, grey, grey);
            }
        }
    });
    report.setLeftJustifyLeft(justify);
    report.setNumberedItems(true);
}

void Build::setupSections() {
    netlib::SetupTextObj* st = nullptr;
    // Read once for the sections below. If this raises, st stays null and they take the same path
    // as for a node without setup text.
    step(report, [&] { st = node->SetupText(); });

    // Motor.
    step(report, [&] {
        // The lines in words appear only below a group 1 that has parameters. Without setup text
        // the motor type comes from a field of parameter 170, if both exist.
        if (AddParamGroup(1)) {
            if (st) {
                line(S(3032), [&] { return st->MotorTypeText(true); });
                line(S(3021), [&] { return st->InvertSensors() ? S(6139) : S(6138); });
                line(S(3038), [&] { return st->BadSequenceText(); });
                line(S(3025), [&] { return st->IgnoreSensorsOnReset() ? S(3061) : S(3060); });
                if (featureMask & 0x10000000) line(S(3041), [&] { return st->SensorCheckText(); });
            } else if (node->ParamExists(170)) {
                if (FieldObj* f = node->Param(170)->Fields().Find(QStringLiteral("Motor Type")))
                    report.AddItemLine(S(3032), f->ValueText());
            }
        }
    });
    step(report, [&] { AddParamGroup(17); });

    // Tuning.
    step(report, [&] {
        if (!AddParamGroup(2) || !st) return;
        if (featureMask & 0xC00) line(S(3024), [&] { return st->QuellorText(true); });
        const int type = node->NodeType();
        if (type >= 1 && type <= 4)
            line(QStringLiteral("Inertial Anti-Windup:"), [&] {
                // The raw value is a floating-point number, so it is rounded to an integer before
                // bit 9 (0x200) is tested: 768 is 512 + 256 and gives S(17003), while 256 gives
                // S(17002).
                const auto reg = static_cast<qint64>(std::llround(need(st->ConfigRegister(), "ConfigRegister")->Value()->RawValue()));
                return (reg & 0x200) ? S(17003) : S(17002);
            });
    });

    // Foldback.
    step(report, [&] {
        if (!AddParamGroup(3)) return;
        if (!st) {
            // Without setup text the two foldback settings are taken from the fields of the
            // parameter named "171", picked by field name.
            if (ValueObj* app = node->ParamsByName().Find(QStringLiteral("171"))) {
                for (FieldObj* f : app->Fields())
                    if (f->FieldName() == QStringLiteral("Foldback on Hard Stop") ||
                        f->FieldName() == QStringLiteral("Foldback on Move Done"))
                        line(f->FieldName(), [&] { return f->ValueText(); });
            }
            return;
        }
        // 0xF0000 joins the bits of the three tests below, so with none of them set there is
        // neither heading nor line.
        if (!(featureMask & 0xF0000)) return;
        // Called ahead of each foldback line, but writes the heading just the first time: a mask
        // of 0x30000 gives one heading followed by two lines.
        const auto special = [&] {
            if (specialHeading) return;
            specialHeading = true;
            report.AddMajorHeader(node->ResolveText(S(3058)));
        };
        if (featureMask & 0x20000) {
            special();
            line(S(3030), [&] { return st->HardStopFoldbackText(); });
        }
        if (featureMask & 0x10000) {
            special();
            line(S(3029), [&] { return st->MoveDoneFoldbackText(); });
        }
        if (featureMask & 0xC0000) {
            special();
            line(S(3034), [&] { return st->ModeLineFoldbackText(); });
        }
    });

    // Monitor port.
    step(report, [&] {
        report.AddMajorHeader(S(5157));
        netlib::MonitorPortObj* port = need(node->MonitorPort(0), "MonitorPort");
        // The label is read here, outside the step that line() makes, so an error in it ends the
        // whole monitor section. An error in the scale costs that line alone and the filter below
        // is still shown.
        line(port->MonitorVarName(), [&] {
            const NumberObj* scale = need(port->MonitorScale(), "MonitorScale")->DisplayNumber();
            const QString unit = scale->UnitText(0);
            return unit.isEmpty() ? scale->Text() : scale->Text() + QStringLiteral(" (") + unit + u')';
        });
        step(report, [&] {
            const NumberObj* filter = need(port->MonitorFilter(), "MonitorFilter")->DisplayNumber();
            report.AddItemLine(filter->CaptionText(), ValueWithUnit(filter));
        });
    });
    step(report, [&] { AddParamGroup(8); });

    // Logic power backup.
    step(report, [&] {
        if (!need(node->DriveInfo(), "DriveInfo")->HasLogicBackup() || !node->ParamExists(57)) return;
        report.AddMajorHeader(node->ResolveText(S(3059)));
        if (st) line(S(3039), [&] { return st->PositionRecoveryText(); });
        listGroup(9);
    });

    // Safety.
    report.AddMajorHeader(S(5154));
    if (st) line(S(3022), [&] { return st->LimitSwitchModeText(); });
    listGroup(4);

    // Configuration settings.
    report.AddMajorHeader(S(5109));
    // Without setup text the group 12 parameters are listed as they are; with it, the register is
    // followed by its settings in words, each shown if the mask or the drive has it.
    if (!st) {
        listGroup(12);
    } else {
        step(report, [&] { AddParamLine(report, need(st->ConfigRegister(), "ConfigRegister"), showAll, false); });
        if (featureMask & 0xE0000000) line(S(3033), [&] { return QString::number(st->VelocityEstimator()); });
        if (featureMask & 0x4000) line(S(3044), [&] { return st->StepInputFilterText(); });
        if (featureMask & 0x8000) line(S(3043), [&] { return st->EncoderFilterText(); });
        line(node->ResolveText(S(3023)),
             [&] { return OnOffText(!need(node->DriveInfo(), "DriveInfo")->VectorLoopDisabled()); });
        line(S(3026), [&] { return st->VectorLockText(); });
        step(report, [&] {
            if (netlib::LineSetupObj* ls = node->LineSetup()) {
                // Has a step of its own so that a failing line parameter does not take the two
                // lines below with it.
                step(report, [&] { AddParamLine(report, need(ls->LineParam(), "LineParam"), showAll, false); });
                line(S(5112), [&] { return ls->ReadyLineFormatText(); });
                line(S(5110), [&] { return ls->ModeLineText(ls->ModeLineCode()); });
            } else {
                line(S(5110), [&] { return node->ModeLineActionText(); });
            }
        });
        for (int n : {98, 100})
            step(report, [&] {
                if (node->ParamExists(n)) AddParamLine(report, node->Param(n), showAll, false);
            });
        step(report, [&] {
            netlib::DriveInfoObj* info = need(node->DriveInfo(), "DriveInfo");
            // Each bit tells whether the drive has the feature, and the item line then shows its
            // setting; a drive without the bit gets no line.
            const int caps = info->Capabilities();
            if (caps & 0x2) report.AddItemLine(S(3027), OnOffText(info->RuntimeCalibration()));
            if (caps & 0x4) report.AddItemLine(S(3028), OnOffText(info->PowerOnCalibration()));
            if (caps & 0x80) report.AddItemLine(S(3066), info->LogicBackupText());
        });
    }

    // Groups 11, 16 and 13.
    step(report, [&] {
        if (!node->ShowGroup11()) return;
        report.AddMajorHeader(ValueObj::GroupName(11) + u':');
        listGroup(11);
    });
    step(report, [&] { AddParamGroup(16); });
    step(report, [&] {
        // Uses the count from driveInformation. The two text blocks below belong to this section
        // and are left out with it.
        if (count13 <= 0) return;
        report.AddMajorHeader(ValueObj::GroupName(13) + u':');
        listGroup(13);
        step(report, [&] {
            if (netlib::TextBlockObj* block = node->TextBlock()) {
                // Reloaded first, so that the text printed is the one just read.
                block->Reload();
                report.AddSingleItem(block->BlockText(), QStringLiteral("Courier New"), 8);
            }
        });
        step(report, [&] {
            if (node->ParamExists(391))
                report.AddSingleItem(node->MotorNode()->SummaryText(), QStringLiteral("Courier New"), 8);
        });
    });
}

void Build::closingSections() {
    report.AddMajorHeader(S(5164));
    // Group 14 is listed without parameters 180 and 185.
    listGroup(14, [](ValueObj* v) { return v->Number() != 180 && v->Number() != 185; });
    step(report, [&] { AddParamGroup(15); });
    step(report, [&] { AddParamGroup(5); });
    // The factory values and those marked for non-display appear only in the full report.
    if (!showAll) return;
    std::vector<ValueObj*> factory;
    for (ValueObj* v : node->ParamsByName()) {
        if (v->ParamGroup() != 10) continue;
        // The values are read before the heading is written. One that fails leaves its error line
        // above the heading and is not listed, and if none can be read there is no heading.
        step(report, [&] {
            refreshIfVolatile(v);
            factory.push_back(v);
        });
    }
    if (!factory.empty()) {
        report.AddMajorHeader(S(5160));
        for (ValueObj* v : factory) step(report, [&] { AddParamLine(report, v, showAll, false); });
    }
    report.AddMajorHeader(QStringLiteral("Marked for Non-Display:"));
    listGroup(6);
}

} // namespace

frmReport* CreateConfigReport(PhysDriveObj* node, netlib::NetLib* net, const QStringList* controlVersions,
                              const QString& title, bool showAll) {
    // Made without a parent, so nothing here owns the window and the caller has to see to its
    // lifetime.
    auto* report = new frmReport;
    report->setNet(net);
    report->setNode(node);
    // Set before the build, because the exception history switches it off and then restores what
    // it found.
    report->content().setLeftJustifyLeft(true);
    BuildConfigReport(node, report->content(), net, controlVersions, title, showAll);
    // The build sets the title on the content alone, so the window is given it afterwards.
    report->setReportTitle(report->content().ReportTitle());
    return report;
}

void BuildConfigReport(PhysDriveObj* node, ReportContent& report, netlib::NetLib* net,
                       const QStringList* controlVersions, const QString& title, bool showAll) {
    report.setNumberedItems(true);
    // Without a node the report still gets a title, the file heading and the software versions,
    // none of which need one.
    if (!node) {
        report.setReportTitle(title.isEmpty() ? S(3067) : title);
        report.setFootingCenter(QString());
        report.AddMajorHeader(S(3062));
        step(report, [&] { AddVersionSection(report, controlVersions, net); });
        return;
    }
    Build build{node, report, showAll};
    build.run(title, net, controlVersions);
}

QString ParamLabel(const ValueObj* value) {
    return value->Value()->LabelText() + u':';
}

// The unit goes in brackets behind the number, as in "12 (rpm)"; a number without a unit stands
// alone.
QString ValueWithUnit(const NumberObj* number) {
    const QString unit = number->UnitText(0);
    return unit.isEmpty() ? number->Text() : number->Text() + QStringLiteral(" (") + unit + u')';
}

QString ParamDetailText(const ValueObj* value) {
    if (!value) return {};
    return QStringLiteral("Key=%1 Drv#=%2 P#=%3 R/W=%4 Lck=%5")
        .arg(value->ParamName())
        .arg(value->DriveParamNum())
        .arg(value->Number())
        .arg(value->IsReadOnly() ? QStringLiteral("RO") : QStringLiteral("RW"))
        .arg(value->LockLevel()->Level());
}

// Writes the value line, with showAll an unnumbered detail line, and then the fields. It catches
// no errors itself, so callers run it inside a step. AddFieldLines leaves numbering on at the end,
// whatever it was before.
void AddParamLine(ReportContent& report, ValueObj* value, bool showAll, bool highlightedOnly) {
    report.AddItemLine(ParamLabel(value), ValueWithUnit(value->DisplayNumber()));
    if (showAll) {
        const bool numbered = report.NumberedItems();
        report.setNumberedItems(false);
        report.AddSingleItem(QStringLiteral("____") + ParamDetailText(value));
        report.setNumberedItems(numbered);
    }
    AddFieldLines(report, value, highlightedOnly);
}

void AddFieldLines(ReportContent& report, const ValueObj* value, bool highlightedOnly) {
    report.setNumberedItems(false);
    // Numbering resumes even when a field cannot be read.
    struct Resume {
        ReportContent& r;
        ~Resume() { r.setNumberedItems(true); }
    } resume{report};
    for (FieldObj* f : value->Fields()) {
        // Highlighted fields are shown even when zero. Others need a value other than 0 and a
        // caller that did not ask for highlighted ones alone.
        if (!((f->FieldVal() != 0 && !highlightedOnly) || f->Highlight())) continue;
        // Gives the position as a group of four bits and the bit within it. A field at offset 13
        // with width 2 reads "Name (n3, b1, w2)", since 13 / 4 is 3 with remainder 1; a width of 1
        // is not mentioned.
        QString left = QStringLiteral("%1 (n%2, b%3").arg(f->FieldName()).arg(f->BitOffset() / 4).arg(f->BitOffset() % 4);
        if (f->BitWidth() > 1) left += QStringLiteral(", w%1").arg(f->BitWidth());
        left += u')';
        report.AddItemLine(left, f->ValueText(), QStringLiteral("Arial"), 8, false, false, false, 0, 350);
    }
}

QString OnOffText(bool flag) {
    return flag ? S(3019) : S(3020);
}

// Raises on a missing object, so the builds call it inside a step. The unique_ptrs release the
// three created objects on return and on an error alike.
void AddVersionSection(ReportContent& report, const QStringList* controlVersions, netlib::NetLib* net) {
    // The three outside objects are made before the heading: one that cannot
    // be created ends the section there.
    const std::unique_ptr<QObject> flasherObj = netlib::CreateObject(QStringLiteral("DalFlashLib"));
    const std::unique_ptr<QObject> netObj = netlib::CreateObject(QStringLiteral("NetLib"));
    const std::unique_ptr<QObject> timerObj = netlib::CreateObject(QStringLiteral("CTimerMM"));
    auto* flasher = need(qobject_cast<netlib::Flasher*>(flasherObj.get()), "Flasher");
    auto* netApp = need(qobject_cast<netlib::NetLib*>(netObj.get()), "NetLib");
    auto* timer = need(qobject_cast<netlib::CTimerMM*>(timerObj.get()), "CTimerMM");
    report.AddMajorHeader(S(3078));
    const auto row = [&](const QString& label, const QString& text, bool strip) {
        report.AddSingleItem(label + FormatVersionText(text, strip));
    };
    QString installer = GetInstallerVersion();
    if (installer.isEmpty()) installer = S(17004);
    row(QStringLiteral("Installer Version: "), installer, true);
    // Checked only now, so a build without a net still shows the heading and the installer row
    // before the error line ends the section.
    need(net, "NetLib");
    row(S(17010) + S(3054), net->AppVersionText(), false);
    row(S(3072), flasher->LibVersion(), true);
    row(S(3068), net->LibVersion(), true);
    // This version comes from the NetLib created above, the row before it from the one passed in.
    row(S(3071), netApp->LibVersion(), true);
    row(S(3069), net->SerialLibVersion(), true);
    row(S(3073), timer->LibVersion(), true);
    row(S(3070), net->ValueLibVersion(), true);
    row(S(3083), QString::fromLocal8Bit(netlib::DalMGutils::GenVersionStr()), true);
    if (controlVersions && !controlVersions->isEmpty()) {
        report.setNumberedItems(false);
        report.AddSingleItem(QStringLiteral("Control Versions:"));
        report.setNumberedItems(true);
        for (const QString& text : *controlVersions) {
            if (text.isEmpty()) continue;
            const QStringList parts = text.split(kCrLf);
            // Two lines are joined into one item: "A" and "B" give "A B". Otherwise the first line
            // alone is used; split returns at least one part, so parts[0] exists.
            if (parts.size() == 2)
                report.AddSingleItem(parts[0] + u' ' + StripAppParent(parts[1]));
            else
                report.AddSingleItem(StripAppParent(parts[0]));
        }
    }
}

QString FormatVersionText(const QString& text, bool stripPath) {
    const QString t = stripPath ? StripAppParent(text) : text;
    const QStringList lines = t.split(kCrLf);
    // One or two lines fit behind the label and stay as they are. Longer texts are taken as pairs,
    // each on a new line, indented by 8 and with its first half padded to 8: "abc", "1", "defgh",
    // "2" become "abc     1" and "defgh   2" below the label. An odd last line stands alone, and a
    // first half longer than 8 is not cut.
    if (lines.size() <= 2) return t;
    QString out;
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        out += kCrLf + QString(8, u' ') + lines[i].leftJustified(8, u' ');
        if (i + 1 < lines.size()) out += lines[i + 1];
    }
    return out;
}

QString StripAppParent(const QString& text, const QString& appFolder) {
    // Finds the last separator of either kind. For the folder C:\Apps\Prog the prefix is
    // "C:\Apps\", so "C:\Apps\Prog\x.dll" becomes "Prog\x.dll". A folder without a separator
    // leaves the text unchanged, as does a path in different letter case.
    const qsizetype cut = std::max(appFolder.lastIndexOf(u'\\'), appFolder.lastIndexOf(u'/'));
    if (cut < 0) return text;
    const QString prefix = appFolder.left(cut + 1);
    return QString(text).remove(prefix, Qt::CaseSensitive);
}

QString StripAppParent(const QString& text) {
    // Qt returns the folder with forward slashes. Without the conversion the prefix would not
    // match Windows paths written with backslashes.
    return StripAppParent(text, QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
}

QString installerKeyPath() {
    return QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                          "{6A0E3F52-1C7B-4D89-A2E4-95B1C7D03F68}_is1");
}

QString GetInstallerVersion() {
    common::CRegistry reg;
    reg.OpenKey(common::CRegistry::HKEY_LOCAL_MACHINE, installerKeyPath(), false);
    // S(17004) is handed over as the default value; AddVersionSection puts the same text in place
    // of an empty result.
    return reg.ReadValue(QStringLiteral("DisplayName"), S(17004));
}

} // namespace halvane::qbnConfigReportUtils
