#pragma once
// What a catch-up made, for the user to look over: records booked by their rules, and pending rows
// that wait for a decision, each to be booked now (记账), left in the pending list for later (推迟),
// or skipped (跳过: it goes, and is not made again).
#include "store/Recurring.h"

#include <QDate>
#include <QDialog>

class QPushButton;
class ReportView;
class Session;
template <typename Row> class TableModel;

// The occurrences' list and the buttons, as the tests reach them.
struct ReviewDialogWidgets {
    ReportView* list = nullptr;
    QPushButton* book = nullptr;
    QPushButton* later = nullptr;
    QPushButton* skip = nullptr;
    QPushButton* ok = nullptr;
};

class ReviewDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { Later, Book, Skip };
    struct Row {
        recurring::Made made;
        Choice choice = Choice::Later;
    };

    ReviewDialog(Session& session, const QVector<recurring::Made>& made, QWidget* parent);

    const ReviewDialogWidgets& widgets() const { return m_ui; }

    // Sets what becomes of the selected waiting row (a booked one has nothing to decide).
    void choose(Choice choice);
    // Carries out the choices: the rows to book are saved together, the skipped ones go.
    // Returns how many records were saved.
    int apply();

    const QVector<Row>& rows() const;

private:
    void updateStates();

    Session& m_session;
    TableModel<Row>* m_model = nullptr;
    ReviewDialogWidgets m_ui;
};

namespace recurring {

struct CatchUpResult {
    int booked = 0;  // records saved, by their rules or from the review
    int drafted = 0; // pending rows made (some may have been booked or skipped in the review)
};
// Makes what the session user's rules owe up to `today` and, when anything was made, shows it in
// the review dialog and carries out the choices made there.
CatchUpResult catchUpAndReview(Session& session, const QDate& today, QWidget* parent);
// Names the occurrences coming within their rules' reminder days, once a day.
void remindOnce(Session& session, const QDate& today, QWidget* parent);

} // namespace recurring
