/*
 * Wraps a real import context so that what the steps do is carried out and written down at once.
 * Recording gives the steps sessions of its own, which forward each select and each write of a
 * unit to the real session and store the answers in that unit. Messages are not displayed but
 * queued in the record, to be shown later. Threads may share the record, so changes to it go
 * through ImportRecord::update. A unit left without its ended mark is one that did not answer,
 * which is what a replay looks for.
 */
#include "ImportRecord.h"

#include "CommandCall.h"
#include "Session.h"

namespace {

// A session whose statements go to `inner`, their rows recorded as `unit`'s steps.
class RecordingSession : public Session
{
public:
    RecordingSession(Session& inner, std::shared_ptr<ImportRecord> record,
                     std::shared_ptr<RecordedUnit> unit)
        : Session(inner.name()), m_inner(inner), m_record(std::move(record)),
          m_unit(std::move(unit))
    {
    }

protected:
    ResultRows runSelect(const Statement& statement, const Parameters& parameters) override
    {
        m_inner.select(statement, parameters);
        ResultRows rows = m_inner.result();
        // Reached only when the select succeeded: a failed statement leaves no step, so a replay
        // runs out of answers at the same place.
        m_record->update([&] { m_unit->steps.push_back(rows); });
        return rows;
    }
    void runExecute(const Statement& statement, const Parameters& parameters) override
    {
        m_inner.execute(statement, parameters);
        // A write has no rows, but its empty entry keeps the count right: a select followed by a
        // write gives two steps, and a replay takes one for each statement.
        m_record->update([&] { m_unit->steps.emplace_back(); });
    }

private:
    Session& m_inner;
    std::shared_ptr<ImportRecord> m_record;
    std::shared_ptr<RecordedUnit> m_unit;
};

// The ERP as the first run sees it: each select a unit of its own.
class RecordingErp : public Session
{
public:
    explicit RecordingErp(std::shared_ptr<ImportRecord> record)
        : Session(QString()), m_record(std::move(record))
    {
    }
    // Must be called before the first select, since m_inner starts as null; Recording::erp does so
    // each time it hands this session out.
    void setInner(Session& inner) { m_inner = &inner; }

protected:
    ResultRows runSelect(const Statement& statement, const Parameters& parameters) override
    {
        const auto unit = m_record->start(RecordedUnit::Erp);
        RecordingSession session(*m_inner, m_record, unit);
        try {
            session.select(statement, parameters);
        } catch (const CommandAbandoned&) {
            throw; // the unit did not answer: its end is the caller's to tell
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
    // Statements without a result are dropped here: they are neither run on the ERP nor recorded.
    void runExecute(const Statement&, const Parameters&) override {}

private:
    Session* m_inner = nullptr;
    std::shared_ptr<ImportRecord> m_record;
};

// The first run's context (RecordingContext in the header).
class Recording : public ImportContext
{
public:
    // m_record copies the pointer before m_erp moves it away. This rests on the order in which the
    // members are declared, not on the order written here.
    Recording(ImportContext& real, std::shared_ptr<ImportRecord> record)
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
        // Only the pair is wrapped; readBack goes on as it is, so its statements are not recorded
        // as steps.
        return recorded(RecordedUnit::Master, std::move(pair), [&](SessionStep step) {
            return m_real.onProductMaster(std::move(step), std::move(readBack));
        });
    }
    bool onPrintQueue(SessionStep pair, SessionStep readBack) override
    {
        return recorded(RecordedUnit::Queue, std::move(pair), [&](SessionStep step) {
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
        // The callers' lambdas hold their text by value, because they are called only later, with
        // the context that really shows it.
        m_record->update([&] { m_record->shown.push_back(std::move(what)); });
    }

    template <class Run> bool recorded(RecordedUnit::Kind kind, SessionStep pair, Run run)
    {
        const auto unit = m_record->start(kind);
        // The step holds its own copies of the pair and the shared pointers, so it does not depend
        // on this call's locals. When a transaction is run again, the step is too: an attempt that
        // recorded one select, followed by a full run of two statements, leaves two steps, not
        // three.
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
        } catch (const CommandAbandoned&) {
            // The unit keeps ended false, unlike after other failures, which are stored for a
            // replay to throw again.
            throw;
        } catch (...) {
            m_record->update([&] {
                unit->ended = true;
                unit->failure = std::current_exception();
            });
            throw;
        }
    }

    ImportContext& m_real;
    std::shared_ptr<ImportRecord> m_record;
    RecordingErp m_erp;
};

} // namespace

std::shared_ptr<ImportContext> RecordingContext(ImportContext& real,
                                                std::shared_ptr<ImportRecord> record)
{
    return std::make_shared<Recording>(real, std::move(record));
}
