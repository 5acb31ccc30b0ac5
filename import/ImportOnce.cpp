#include "ImportOnce.h"

#include "DataSource.h"
#include "Failure.h"
#include "ImportRecord.h"

namespace {

// Thrown by a replayed statement beyond those recorded: the unit's end follows.
struct Unrecorded
{
};

// A unit's statements as the first run had them answered.
class ReplaySession : public Session
{
public:
    explicit ReplaySession(const std::vector<ResultRows>& steps)
        : Session(QString()), m_steps(steps)
    {
    }

protected:
    ResultRows runSelect(const Statement&, const Parameters&) override { return next(); }
    void runExecute(const Statement&, const Parameters&) override { next(); }

private:
    ResultRows next()
    {
        if (m_next == m_steps.size())
            throw Unrecorded();
        return m_steps[m_next++];
    }

    const std::vector<ResultRows>& m_steps;
    std::size_t m_next = 0;
};

// The second run's context: each statement and unit answered as the first run had it
// answered, the rest made from here; shows what the real context shows.
class ReplayContext : public ImportContext
{
public:
    ReplayContext(ImportContext& real, const ImportRecord& record, const CommandEnd& end)
        : m_real(real), m_units(record.units), m_end(end), m_erp(*this)
    {
    }

    Session& erp() override
    {
        m_erp.inner = &m_real.erp();
        return m_erp;
    }
    bool onProductMaster(SessionStep pair, SessionStep readBack) override
    {
        if (const auto unit = next(RecordedUnit::Master))
            return replayed(*unit, pair, readBack);
        return m_real.onProductMaster(std::move(pair), std::move(readBack));
    }
    bool onPrintQueue(SessionStep pair, SessionStep readBack) override
    {
        if (const auto unit = next(RecordedUnit::Queue))
            return replayed(*unit, pair, readBack);
        return m_real.onPrintQueue(std::move(pair), std::move(readBack));
    }
    ImportWrites writes() const override { return m_real.writes(); }
    void showMemo(const QString& product) override { m_real.showMemo(product); }
    void showError(const QString& message) override { m_real.showError(message); }
    void showInformation(const QString& message) override { m_real.showInformation(message); }

private:
    class Erp : public Session
    {
    public:
        explicit Erp(ReplayContext& context) : Session(QString()), m_context(context) {}
        Session* inner = nullptr;

    protected:
        ResultRows runSelect(const Statement& statement, const Parameters& parameters) override
        {
            const auto unit = m_context.next(RecordedUnit::Erp);
            if (!unit) {
                inner->select(statement, parameters);
                return inner->result();
            }
            if (!unit->ended)
                std::rethrow_exception(m_context.unansweredFailure());
            if (unit->failure)
                std::rethrow_exception(unit->failure);
            return unit->steps.front();
        }
        void runExecute(const Statement&, const Parameters&) override {}

    private:
        ReplayContext& m_context;
    };

    // The next recorded unit when it is of `kind`; none once the record has run out.
    std::shared_ptr<RecordedUnit> next(RecordedUnit::Kind kind)
    {
        if (m_next == m_units.size() || m_units[m_next]->kind != kind) {
            m_next = m_units.size();
            return nullptr;
        }
        return m_units[m_next++];
    }

    // The pair runs again over the recorded answers, for what it tells the steps; the unit
    // ends as it ended, or, when it did not answer, as its data source ends it.
    bool replayed(const RecordedUnit& unit, const SessionStep& pair, const SessionStep& readBack)
    {
        bool ranToEnd = false;
        bool wrote = false;
        try {
            ReplaySession session(unit.steps);
            wrote = pair(session);
            ranToEnd = true;
        } catch (...) {
        }
        if (unit.ended) {
            if (unit.failure)
                std::rethrow_exception(unit.failure);
            return unit.wrote;
        }
        const std::exception_ptr failure = unansweredFailure();
        return m_end.unanswered->settle(failure, ranToEnd && !wrote, readBack);
    }

    // The failure of the unit that did not answer. A unit started and not ended is the one
    // under way when the wait ended, whose data source made that failure.
    std::exception_ptr unansweredFailure() const
    {
        if (!m_end.unanswered || !m_end.unansweredFailure)
            throw Failure(QStringLiteral("匯入的步驟沒有結束，也沒有資料來源說明原因"));
        return m_end.unansweredFailure;
    }

    ImportContext& m_real;
    const std::vector<std::shared_ptr<RecordedUnit>>& m_units;
    const CommandEnd& m_end;
    std::size_t m_next = 0;
    Erp m_erp;
};

} // namespace

void ImportLotOnce(const ImportRequest& request, const Clock& clock, ImportOnSources& context)
{
    auto record = std::make_shared<ImportRecord>();
    const auto first = RecordingContext(context, record);
    const CommandEnd end = DataSource::runOnOneThread(
        context.sources(), [request, &clock, first] { ImportLot(request, clock, *first); });
    record->seal();
    if (end.answered) {
        for (const auto& show : record->shown)
            show(context);
        if (end.failure)
            std::rethrow_exception(end.failure);
        return;
    }
    ReplayContext second(context, *record, end);
    ImportLot(request, clock, second);
}
