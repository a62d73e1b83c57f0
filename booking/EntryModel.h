#pragma once
// An entry page's state and rules, without widgets: the row being typed and whether it can be added,
// this type's rows of the session's pending list with the one chosen, their total, which commands
// may run, and where Enter goes from each input. The page shows it and hands it what the user does;
// the questions before a command stay with the page.
#include "core/Records.h"

#include <QDate>
#include <QObject>
#include <QStringList>
#include <QVector>

class Session;

class EntryModel : public QObject {
    Q_OBJECT
public:
    // The inputs in typing order; Add is the button Enter in the note presses.
    enum class Input { Date, Category, Amount, Note, Add };
    Q_ENUM(Input)

    EntryModel(Session& session, RecordType type, QObject* parent = nullptr);

    RecordType type() const { return m_type; }

    // The row being typed.
    const QDate& date() const { return m_date; }
    const QString& category() const { return m_category; }
    const QString& amount() const { return m_amount; }
    const QString& note() const { return m_note; }
    bool outsideBudget() const { return m_outsideBudget; }
    void setDate(const QDate& date);
    void setCategory(const QString& category);
    void setAmount(const QString& amount);
    void setNote(const QString& note);
    void setOutsideBudget(bool outside);
    // Empties the category, the amount and the note and clears 不计入预算; the date stays, for the
    // next record of the same day.
    void clearTyped();

    // Something is typed in the category, amount or note.
    bool hasTypedInput() const;
    // What is typed can be added as it is (the Add rule).
    bool canAdd() const;
    // Why it cannot (the hint under the inputs); empty when it can or before anything is typed.
    QString addHint() const;
    // Enter in `input`: the input that takes the focus next, or Add when the record is to be added.
    static Input afterEnter(Input input);

    // The user's category list of this type, as the drop-down lists it.
    const QStringList& categories() const { return m_categories; }
    // Reads the stored list again.
    void loadCategories();

    // This page's rows of the pending list, in list order, and the one chosen (-1: none).
    const QVector<Record>& rows() const { return m_rows; }
    int selectedRow() const { return m_selected; }
    void selectRow(int row);
    Money total() const;
    QString totalText() const;
    // The line beside the total: the drafts of the last session brought back, or after a save a
    // budget line the saved records took to near or over its sum; empty otherwise.
    const QString& notice() const { return m_notice; }

    bool canSave() const { return !m_rows.isEmpty(); }
    bool canEdit() const { return m_selected >= 0; }
    bool canDelete() const { return m_selected >= 0; }

    // Adds the typed row to the pending list, its category first to the user's list when new, and
    // empties the inputs. Does nothing and returns false when the Add rule does not hold. When storing
    // fails nothing is listed and the inputs stay, so adding again lists the record exactly once.
    bool add();
    // Puts the records of this type (the others are left for the other page) into the pending list.
    void addPending(const QVector<Record>& records);
    // The chosen row leaves the pending list.
    void removeSelected();
    // The chosen row goes back into the inputs and leaves the pending list, to be added again.
    void editSelected();
    // Stores this type's rows, all or none; returns them as they were listed.
    QVector<Record> save();

Q_SIGNALS:
    // The row being typed changed (by the user or by a command).
    void typedChanged();
    // Rows were added at the end of the list, from `first` on; the choice stays.
    void rowsAppended(int first);
    // The list changed otherwise; no row is chosen.
    void rowsReset();
    // The chosen row or the rows changed: the commands' states may have too.
    void commandStatesChanged();
    void categoriesChanged();
    void noticeChanged();

private:
    void followPending();
    void setNotice(const QString& text);
    void showCategories(const QString& text);
    // Puts `category` at the top of the user's list and stores it, unless it is listed already.
    void addCategoryIfNew(const QString& category);

    Session& m_session;
    RecordType m_type;
    QDate m_date;
    QString m_category;
    QString m_amount;
    QString m_note;
    bool m_outsideBudget = false;
    QStringList m_categories;
    // The stored list the categories were read from.
    QString m_listedCategories;
    QVector<Record> m_rows;
    int m_selected = -1;
    QString m_notice;
};
