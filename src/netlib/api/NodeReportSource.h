#pragma once
// What a node's backend gives the report members of PhysDriveObj: the setup
// texts, line setup, text block and exception history (null where the node has
// none), the input-limit choices and the node's summary text.

#include "netlib/api/NetList.h"

#include <QtCore/QString>

namespace netlib {

class LineSetupObj;
class NetObject;
class SetupTextObj;
class TextBlockObj;
class ValNumObj;

class NodeReportSource {
public:
    virtual ~NodeReportSource() = default;
    virtual SetupTextObj* setupText() const = 0;
    virtual LineSetupObj* lineSetup() const = 0;
    virtual TextBlockObj* textBlock() const = 0;
    /// ErrorCodeObj and FieldObj entries, newest first; null when the node keeps none.
    virtual const NetList<NetObject>* exceptionHistory() const = 0;
    virtual const NetList<ValNumObj>& inputLimitChoices() const = 0;
    virtual int inputLimitChoice() const = 0;
    virtual bool showGroup11() const = 0;
    virtual QString modeLineActionText() const = 0;
    virtual QString summaryText() const = 0;
};

} // namespace netlib
