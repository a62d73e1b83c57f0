/*
 * Each Prompts override reports what it was asked through unexpected, then answers with a refusal.
 */
#pragma once
// Prompts for tests of the pages' models, which never ask: any question or dialog fails the test.
#include "ui/Prompts.h"

#include <QTest>

class SilentPrompts : public Prompts {
public:
    // The comma operator runs unexpected first and yields the value after it.
    bool question(QWidget*, const QString&, const QString& text) override { return unexpected(text), false; }
    void message(QWidget*, Icon, const QString&, const QString& text) override { unexpected(text); }
    int choose(QWidget*, Icon, const QString&, const QString& text, const QStringList&) override
    {
        return unexpected(text), -1;
    }
    std::optional<QString> input(QWidget*, const QString&, const QString& prompt, const QString&) override
    {
        return unexpected(prompt), std::nullopt;
    }
    QString saveFileName(QWidget*, const QString&) override
    {
        return unexpected(QStringLiteral("file")), QString();
    }
    QString openFileName(QWidget*, const QString&) override
    {
        return unexpected(QStringLiteral("file")), QString();
    }
    int exec(QDialog*) override { return unexpected(QStringLiteral("dialog")), 0; }

private:
    static void unexpected(const QString& what)
    {
        // QFAIL records the failure but returns only from this helper, so the calling override
        // still returns its refusal and the code under test goes on.
        QFAIL(qPrintable(QStringLiteral("a model asked: ") + what));
    }
};
