#include "ImportOnce.h"

#include "DataSource.h"
#include "Failure.h"

#include <functional>
#include <memory>
#include <mutex>

namespace {

// The answers of one statement on the ERP, or of one unit on the product master or the
// print queue: each statement's rows (none for a statement without rows) and the unit's end.
struct Unit
{
    enum Kind
    {
        Erp,
        Master,
        Queue,
    } kind;
    std::vector<ResultRows> steps;
    bool ended = false;
    bool wrote = false;
    std::exception_ptr failure;
};

// Units in the order the steps make them. The units' work records from the parked thread
// without the caller waiting for it; once sealed, nothing more is recorded.
struct Record
{
    std::mutex mutex;
    bool sealed = false;
    std::vector<std::shared_ptr<Unit>> units;
    std::vector<std::function<void(ImportContext&)>> shown; // Memo1 and the dialogs, in order

    std::shared_ptr<Unit> start(Unit::Kind kind)
    {
        auto unit = std::make_shared<Unit>();
        unit->kind = kind;
        std::lock_guard<std::mutex> lock(mutex);
        if (!sealed)
            units.push_back(unit);
        return unit;
    }
    template <class Change> void update(Change change)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!sealed)
            change();
    }
    void seal()
    {
        std::lock_guard<std::mutex> lock(mutex);
        sealed = true;
    }
};

// A session whose statements go to `inner`, their rows recorded as `unit`'s steps.
class RecordingSession : public Session
{
public:
    RecordingSession(Session& inner, std::shared_ptr<Record> record, std::shared_ptr<Unit> unit)
        : Session(inner.name()), m_inner(inner), m_record(std::move(record)),
          m_unit(std::move(unit))
    {
    }

protected:
    ResultRows runSelect(const Statement& statement, const Parameters& parameters) override
    {
        m_inner.select(statement, parameters);
        ResultRows rows = m_inner.result();
        m_record->update([&] { m_unit->steps.push_back(rows); });
        return rows;
    }
    void runExecute(const Statement& statement, const Parameters& parameters) override
    {
        m_inner.execute(statement, parameters);
        m_record->update([&] { m_unit->steps.emplace_back(); });
    }

private:
    Session& m_inner;
    std::shared_ptr<Record> m_record;
    std::shared_ptr<Unit> m_unit;
};

// The ERP as the first run sees it: each select a unit of its own.
class RecordingErp : public Session
{
public:
    explicit RecordingErp(std::shared_ptr<Record> record)
        : Session(QString()), m_record(std::move(record))
    {
    }
    void setInner(Session& inner) { m_inner = &inner; }

protected:
    ResultRows runSelect(const Statement& statement, const Parameters& parameters) override
    {
        const auto unit = m_record->start(Unit::Erp);
        RecordingSession session(*m_inner, m_record, unit);
        try {
            session.select(statement, parameters);
        } catch (...) {
            m_record->update([&] {
                unit->ended = true;
                unit->failure = std::current_exception();
            });
            throw;
        }
        m_record->update([&] { unit->ended = true; });
        return session.result();
    }
    void runExecute(const Statement&, const Parameters&) override {}

private:
    Session* m_inner = nullptr;
    std::shared_ptr<Record> m_record;
};

// The first run's context: the statements and units go to the real context's data sources,
// their answers recorded; nothing is shown. Owned by the first run, which may end after the
// caller has gone (see CommandAbandoned): from its catch blocks it touches only the record.
class RecordingContext : public ImportContext
{
public:
    RecordingContext(ImportContext& real, std::shared_ptr<Record> record)
        : m_real(real), m_record(record), m_erp(std::move(record))
    {
    }

    Session& erp() override
    {
        m_erp.setInner(m_real.erp());
        return m_erp;
    }
    bool onProductMaster(SessionStep pair, SessionStep readBack) override
    {
        return recorded(Unit::Master, std::move(pair), [&](SessionStep step) {
            return m_real.onProductMaster(std::move(step), std::move(readBack));
        });
    }
    bool onPrintQueue(SessionStep pair, SessionStep readBack) override
    {
        return recorded(Unit::Queue, std::move(pair), [&](SessionStep step) {
            return m_real.onPrintQueue(std::move(step), std::move(readBack));
        });
    }
    ImportWrites writes() const override { return m_real.writes(); }
    void showMemo(const QString& product) override
    {
        show([product](ImportContext& c) { c.showMemo(product); });
    }
    void showError(const QString& message) override
    {
        show([message](ImportContext& c) { c.showError(message); });
    }
    void showInformation(const QString& message) override
    {
        show([message](ImportContext& c) { c.showInformation(message); });
    }

private:
    void show(std::function<void(ImportContext&)> what)
    {
        m_record->update([&] { m_record->shown.push_back(std::move(what)); });
    }

    template <class Run> bool recorded(Unit::Kind kind, SessionStep pair, Run run)
    {
        const auto unit = m_record->start(kind);
        SessionStep step = [pair, record = m_record, unit](Session& session) {
            record->update([&] { unit->steps.clear(); }); // a run again records afresh
            RecordingSession recording(session, record, unit);
            return pair(recording);
        };
        try {
            const bool wrote = run(std::move(step));
            m_record->update([&] {
                unit->ended = true;
                unit->wrote = wrote;
            });
            return wrote;
        } catch (...) {
            m_record->update([&] {
                unit->ended = true;
                unit->failure = std::current_exception();
            });
            throw;
        }
    }

    ImportContext& m_real;
    std::shared_ptr<Record> m_record;
    RecordingErp m_erp;
};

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
    ReplayContext(ImportContext& real, const Record& record, const CommandEnd& end)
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
        if (const auto unit = next(Unit::Master))
            return replayed(*unit, pair, readBack);
        return m_real.onProductMaster(std::move(pair), std::move(readBack));
    }
    bool onPrintQueue(SessionStep pair, SessionStep readBack) override
    {
        if (const auto unit = next(Unit::Queue))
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
            const auto unit = m_context.next(Unit::Erp);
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
    std::shared_ptr<Unit> next(Unit::Kind kind)
    {
        if (m_next == m_units.size() || m_units[m_next]->kind != kind) {
            m_next = m_units.size();
            return nullptr;
        }
        return m_units[m_next++];
    }

    // The pair runs again over the recorded answers, for what it tells the steps; the unit
    // ends as it ended, or, when it did not answer, as its data source ends it.
    bool replayed(const Unit& unit, const SessionStep& pair, const SessionStep& readBack)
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
    const std::vector<std::shared_ptr<Unit>>& m_units;
    const CommandEnd& m_end;
    std::size_t m_next = 0;
    Erp m_erp;
};

} // namespace

void ImportLotOnce(const ImportRequest& request, const Clock& clock, ImportContext& context,
                   const std::vector<DataSource*>& sources)
{
    auto record = std::make_shared<Record>();
    auto first = std::make_shared<RecordingContext>(context, record);
    const CommandEnd end = DataSource::runOnOneThread(
        sources, [request, &clock, first] { ImportLot(request, clock, *first); });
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
