#pragma once
// The report objects of a simulated node. The supported motor (type 96) has
// none of the setup objects; the Brixel class (type 95) describes its setup as
// texts, has a line setup, a text block and an exception history of logged
// codes and flagged fields.

#include "netlib/api/NodeReportSource.h"

#include <memory>
#include <vector>

namespace netlib {
class ErrorCodeObj;
class ValueObj;
} // namespace netlib

namespace netlib::sim {

class SimNode;

class SimReportSource : public NodeReportSource {
public:
    explicit SimReportSource(SimNode* node);
    ~SimReportSource() override;

    SetupTextObj* setupText() const override;
    LineSetupObj* lineSetup() const override;
    TextBlockObj* textBlock() const override;
    const NetList<NetObject>* exceptionHistory() const override;
    const NetList<ValNumObj>& inputLimitChoices() const override { return m_limitChoices; }
    int inputLimitChoice() const override { return m_limitChoice; }
    bool showGroup11() const override { return false; }
    QString modeLineActionText() const override;
    QString summaryText() const override;

private:
    SimNode* m_node;
    std::unique_ptr<SetupTextObj> m_setupText;
    std::unique_ptr<LineSetupObj> m_lineSetup;
    std::unique_ptr<TextBlockObj> m_textBlock;
    std::unique_ptr<ValueObj> m_historyFlags;
    std::vector<std::unique_ptr<ErrorCodeObj>> m_codes;
    std::unique_ptr<NetList<NetObject>> m_history;
    std::vector<std::unique_ptr<ValNumObj>> m_items;
    NetList<ValNumObj> m_limitChoices;
    int m_limitChoice = 1;
};

} // namespace netlib::sim
