/*
 * Runs zendrel-cli. runCli picks a handler by the first argument and passes it the rest. Each
 * handler parses its own options through CommandLine, answers --help, checks most options before
 * opening the Ledger at ledgerLocation, logs in with logIn, and prints its result or CSV to
 * standard output. Errors travel as exceptions rather than as return values: a UsageError ends in
 * kExitUsage with a pointer to the command's --help, and any other AppError or standard exception
 * ends in kExitFailed, each as one line on standard error. paintsPages parses a report command in
 * advance to tell whether it will write PDF pages.
 */
#include "cli/Commands.h"

#include "budget/BudgetMonth.h"
#include "cli/Terminal.h"
#include "core/Dates.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "core/Version.h"
#include "import/ImportPlan.h"
#include "output/Exports.h"
#include "output/ReportPdf.h"
#include "store/Backup.h"
#include "store/Ledger.h"
#include "store/Location.h"
#include "store/MoneyAccounts.h"
#include "store/Provision.h"
#include "store/PhoneInbox.h"
#include "store/Recurring.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// A command line that cannot be run as written.
class UsageError : public AppError {
public:
    using AppError::AppError;
};

// runCli prints this text for --help, -h or help. Like every help text here it is UTF-8 and is
// decoded with QString::fromUtf8 before it is printed.
const char* const kOverview = R"(用法：zendrel-cli <命令> [选项]

在没有图形界面的地方使用 Zendrel 的账本，例如在定时任务中。

命令：
  report   把一个时期的收支目录、项目排行或一个月的预算写成 CSV、xlsx、HTML 或 PDF 文件
  import   把账单文件（CSV 或 xlsx）直接导入账本
  backup   把账本备份到一个文件
  check    检查账本文件是否完好
  budget   设定预算，或以 CSV 显示一个预算月各项的预算、已用、剩余和状态
  recurring  周期记账：add（添加）、list（列出）、delete（删除）
  catch-up   记入到期的周期记账（可在定时任务中运行）
  accounts   资金账户：列出（CSV）、add（添加）、hide（隐藏）、unhide（取消隐藏）、delete（删除）
  transfer   在两个账户之间转账（不算收入或支出）
  adjust     余额校准：把账户在某天结束时的余额定为给出的金额
  balances   以 CSV 显示各账户在某天结束时的余额和净资产
  pair       手机记账：配对一部手机（显示网页地址和令牌）、列出或取消配对

每个命令都有 --help，例如：zendrel-cli report --help
zendrel-cli --version 显示版本和许可证。

账本默认是 Zendrel 程序使用的本地账本；--ledger 或环境变量 ZENDREL_LEDGER 可指定另一个账本：
一个账本文件，或服务器上的账本（postgresql://用户@服务器/数据库）。
需要登录的命令从终端读取密码（不显示），或取环境变量 ZENDREL_PASSWORD。
退出码：0 成功，1 出错，2 命令行有误。
)";

// Each help text goes to the CommandLine of its command, which prints it unchanged when --help or
// -h is given. Whatever a text lists, the parser accepts only the value options and flags the
// handler registers.
const char* const kReportHelp =
    R"(用法：zendrel-cli report --user 名称 --from 日期 --to 日期 --output 文件 [选项]
      zendrel-cli report --user 名称 --view budget --month yyyy-mm --output 文件 [选项]

把一个时期的报表或一个月的预算写入文件，内容与程序中“导出”和“打印”的结果相同。
预算的 CSV 与 budget show 相同：line,budget,spent,left,state。

选项：
  --user 名称        用户名称（需要该用户的密码）
  --from 日期        开始日期，yyyy-mm-dd
  --to 日期          结束日期，yyyy-mm-dd（包括这一天）
  --view 视图        transactions（收支目录，默认）、rankings（项目排行）或 budget（预算）
  --month yyyy-mm    预算月（--view budget 时必须给出，代替 --from 和 --to）
  --format 格式      csv、xlsx、html 或 pdf；省略时按输出文件的扩展名
  --output 文件      要写入的文件；已有的文件会被替换
  --ledger 账本      账本文件或 postgresql:// 地址（默认为本地账本）
  --help             显示这段说明
)";

const char* const kImportHelp = R"(用法：zendrel-cli import --user 名称 [选项] 账单文件

把账单文件直接导入账本：规则与程序中“导入…”相同（也用该用户在程序中定下的归类规则
和“红包不导入”设置），所有记录在一个事务中存入，出错时账本不变。结束时显示读取和存入
的行数、冲抵的退款、转账，以及按原因归类的跳过、重复和有误的行。

选项：
  --user 名称             用户名称（需要该用户的密码）
  --mapping 映射          指定列的用途，如 date=交易时间,amount=金额(元),note=商品
                          字段：date（日期）、time（时间）、amount（金额，可带正负号）、
                          income（收入金额）、expense（支出金额）、direction（收/支、
                          借/贷、存入/支取、D/C）、category（分类）、party（交易对方）、
                          note（备注，可指定多列）、order（单号）、status（状态）、
                          refund（退款金额）；列可写列名或 #列号。未指定时使用程序中为
                          这种账单记住的映射，或按列名识别。
  --include-duplicates    重复的行也导入
  --dry-run               只显示结果，不改变账本
  --ledger 账本           账本文件或 postgresql:// 地址（默认为本地账本）
  --help                  显示这段说明
)";

const char* const kBackupHelp = R"(用法：zendrel-cli backup [选项] 备份文件

把整个账本（所有用户）备份到文件，与程序中“备份数据”相同；没有 .zendb 扩展名时会加上。
已有的同名文件会被替换。

选项：
  --ledger 账本      账本文件或 postgresql:// 地址（默认为本地账本）
  --help             显示这段说明
)";

const char* const kCheckHelp = R"(用法：zendrel-cli check [选项]

检查账本文件是否是完好的 Zendrel 账本（与恢复数据前的检查相同）。完好时退出码为 0，
否则显示问题，退出码为 1。

选项：
  --ledger 账本      账本文件或 postgresql:// 地址（默认为本地账本）
  --help             显示这段说明
)";

const char* const kBudgetHelp =
    R"(用法：zendrel-cli budget set --user 名称 (--total | --category 类别) --amount 金额 [选项]
      zendrel-cli budget show --user 名称 --month yyyy-mm

set 设定总预算或一个支出类别（如“餐饮”或“餐饮 › 早餐”）的预算：默认从该月起每月相同，
之前各月的结果不变；--only-this-month 只设该月。show 在标准输出写出 CSV：
line,budget,spent,left,state（state 为 正常、将超支 或 已超支；超支时 left 为负数）。

选项：
  --user 名称          用户名称（需要该用户的密码）
  --total              设定总预算
  --category 类别      设定这个支出类别的预算
  --amount 金额        预算金额，如 1500 或 1500.50；0 表示不许花
  --month yyyy-mm      预算月（默认为今天所在的预算月）；show 必须给出
  --only-this-month    只设这一个月，其后各月仍按原来的预算
  --rollover           结余（或超支）转入下个月
  --start-day 日       预算月从每月的这一天开始（1 到 28，默认 1），如发薪日
  --ledger 账本        账本文件或 postgresql:// 地址（默认为本地账本）
  --help               显示这段说明
)";

const char* const kAccountsHelp = R"(用法：zendrel-cli accounts --user 名称
      zendrel-cli accounts add --user 名称 --name 账户 --kind 类型 [选项]
      zendrel-cli accounts hide|unhide|delete --user 名称 --name 账户

不带操作时在标准输出写出该用户的资金账户（CSV）：
name,kind,balance,opening_balance,opening_date,net_assets,hidden,credit_limit,statement_day,due_day
（balance 为今天结束时的余额；net_assets 为 1 时计入净资产；信用卡欠款时余额为负数）。
hide 隐藏不再使用的账户（记录保留）；delete 只删除没有记录、转账和校准使用的账户。

add 的选项：
  --kind 类型          现金、储蓄卡、信用卡、支付宝、微信、其他、借出（应收）或借入（应付），
                       也可写 cash、debit、credit、alipay、wechat、other、lent、borrowed
  --opening 金额       期初余额（默认 0；欠款写负数，如 -1200）
  --since 日期         期初余额从这一天开始时算起，yyyy-mm-dd（默认今天）
  --limit 金额         信用卡的信用额度
  --statement-day 日   信用卡的账单日（1 到 31）
  --due-day 日         信用卡的还款日（1 到 31）
  --not-in-net-assets  不计入净资产

共同选项：
  --user 名称          用户名称（需要该用户的密码）
  --ledger 账本        账本文件或 postgresql:// 地址（默认为本地账本）
  --help               显示这段说明
)";

const char* const kTransferHelp =
    R"(用法：zendrel-cli transfer --user 名称 --from 账户 --to 账户 --amount 金额 [选项]

从一个账户转到另一个账户，例如用储蓄卡还信用卡、从微信零钱提现、借出或收回借款。
转账不算收入，也不算支出；手续费从转出账户扣除。

选项：
  --user 名称        用户名称（需要该用户的密码）
  --from 账户        转出账户的名称
  --to 账户          转入账户的名称
  --amount 金额      转入的金额，如 500 或 1200.50
  --fee 金额         手续费（默认 0）
  --date 日期        日期，yyyy-mm-dd（默认今天）
  --note 备注        备注
  --ledger 账本      账本文件或 postgresql:// 地址（默认为本地账本）
  --help             显示这段说明
)";

const char* const kAdjustHelp = R"(用法：zendrel-cli adjust --user 名称 --account 账户 --balance 金额 [选项]

余额校准：账户在这一天结束时的余额就是给出的金额（例如对照银行卡的实际余额），
之前的记录不再影响余额，之后的照常计算。校准不算收入，也不算支出；同一天再次校准会取代前一次。

选项：
  --user 名称        用户名称（需要该用户的密码）
  --account 账户     账户名称
  --balance 金额     余额（欠款写负数）
  --date 日期        日期，yyyy-mm-dd（默认今天）
  --note 备注        备注
  --ledger 账本      账本文件或 postgresql:// 地址（默认为本地账本）
  --help             显示这段说明
)";

const char* const kBalancesHelp = R"(用法：zendrel-cli balances --user 名称 [--on 日期]

在标准输出写出 CSV：account,kind,balance，每个账户一行（这一天结束时的余额，
欠款为负数），最后一行为净资产（计入净资产的账户之和）。

选项：
  --user 名称        用户名称（需要该用户的密码）
  --on 日期          哪一天结束时，yyyy-mm-dd（默认今天）
  --ledger 账本      账本文件或 postgresql:// 地址（默认为本地账本）
  --help             显示这段说明
)";

void print(FILE* stream, const QString& text)
{
    // Text is encoded in the local 8-bit encoding, so the terminal's locale decides the bytes. The
    // stream is flushed after each write, so output appears at once even when it goes into a pipe
    // or a file, where the C library would otherwise buffer it.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// One line: the message's own line breaks become blanks.
QString oneLine(QString text)
{
    // For example, "a\r\n\r\nb" becomes "a  b" after the replacements and "a b" after simplified,
    // which also trims both ends. runCli relies on this to keep every error to one line of
    // standard error.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

// The options of one command, parsed; --help answered.
class CommandLine {
public:
    CommandLine(const QStringList& arguments, const char* help, const QStringList& valueOptions,
                const QStringList& flags)
        : m_help(help)
    {
        // Single-dash words are read as long options, so -user works like --user. Every command
        // accepts -h/--help and --ledger besides its own options.
        m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        m_parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
        m_parser.addOption(QCommandLineOption(QStringLiteral("ledger"), QString(), QStringLiteral("file")));
        for (const QString& name : valueOptions)
            m_parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
        for (const QString& name : flags)
            m_parser.addOption(QCommandLineOption(name));
        // A program name is put first because QCommandLineParser treats the first element as one.
        // An unknown option, or a value option without its value, makes parse fail and becomes a
        // UsageError, so such a line fails even when --help is also given.
        if (!m_parser.parse(QStringList{QStringLiteral("zendrel-cli")} + arguments))
            throw UsageError(m_parser.errorText());
    }

    bool wantsHelp() const { return m_parser.isSet(QStringLiteral("help")); }
    QString helpText() const { return QString::fromUtf8(m_help); }
    bool isSet(const QString& name) const { return m_parser.isSet(name); }
    QString value(const QString& name) const { return m_parser.value(name); }
    QString required(const QString& name) const
    {
        // An option given with an empty value counts as missing, so --user= fails the same way as
        // no --user at all.
        const QString v = m_parser.value(name);
        if (v.isEmpty())
            throw UsageError(QStringLiteral("缺少 --%1。").arg(name));
        return v;
    }
    QStringList positional() const { return m_parser.positionalArguments(); }
    QString onePositional(const QString& what) const
    {
        const QStringList args = positional();
        // With no argument the message names what was expected. With two or more it names the
        // second, so "backup a b" complains about b.
        if (args.size() != 1)
            throw UsageError(args.isEmpty() ? QStringLiteral("缺少%1。").arg(what)
                                            : QStringLiteral("多余的参数“%1”。").arg(args.value(1)));
        return args.first();
    }
    void noPositional() const
    {
        // Commands that take no bare arguments call this, so a stray word is refused rather than
        // ignored.
        if (!positional().isEmpty())
            throw UsageError(QStringLiteral("多余的参数“%1”。").arg(positional().first()));
    }

    // The ledger the command works on: the one given (a file or a postgresql:// URI), else the one
    // ZENDREL_LEDGER names, else the program's own file.
    QString ledgerLocation() const
    {
        // A --ledger given with an empty value still wins over ZENDREL_LEDGER and so falls back to
        // the program's own file; only the environment value is trimmed. A location that
        // isServerLocation accepts goes back unchanged. A file must exist as a regular file, so a
        // directory is refused, and it is returned as an absolute path, which resolves a relative
        // value against the current directory.
        QString location = isSet(QStringLiteral("ledger")) ? value(QStringLiteral("ledger"))
                                                           : qEnvironmentVariable("ZENDREL_LEDGER").trimmed();
        if (isServerLocation(location))
            return location;
        if (location.isEmpty())
            location = ledgerPath();
        if (!QFileInfo(location).isFile())
            throw AppError(QStringLiteral("账本文件 %1 不存在。").arg(QDir::toNativeSeparators(location)));
        return QFileInfo(location).absoluteFilePath();
    }

private:
    QCommandLineParser m_parser;
    // Points at one of the static help texts, which is decoded only when helpText is called.
    const char* m_help;
};

// --help asked for: the command's text on stdout, and nothing else done.
bool helpShown(const CommandLine& line)
{
    // Each handler calls this right after building its CommandLine. When it returns true, the
    // handler returns kExitOk before any other option is checked or the ledger is opened.
    if (!line.wantsHelp())
        return false;
    print(stdout, line.helpText());
    return true;
}

// The user's name as stored, after the password was checked as the login checks it.
QString logIn(Ledger& ledger, const QString& typedName)
{
    // The typed name is trimmed and looked up among the ledger's user names, and the stored
    // spelling is returned for every later ledger call. ZENDREL_PASSWORD, when set even to an
    // empty value, is used without asking. Otherwise askPassword reads the password, and no answer
    // ends the command with an AppError. The password is trimmed before it is checked.
    const QString stored = findStoredName(ledger.userNames(), trimBlanks(typedName));
    if (stored.isEmpty())
        throw AppError(QStringLiteral("用户“%1”不存在。").arg(trimBlanks(typedName)));
    QString password;
    if (qEnvironmentVariableIsSet("ZENDREL_PASSWORD")) {
        password = qEnvironmentVariable("ZENDREL_PASSWORD");
    } else {
        const auto typed = askPassword(QStringLiteral("用户 %1 的密码：").arg(stored));
        if (!typed)
            throw AppError(QStringLiteral("需要密码：请在终端中运行，或设置环境变量 ZENDREL_PASSWORD。"));
        password = *typed;
    }
    if (!ledger.checkPassword(stored, trimBlanks(password)))
        throw AppError(QStringLiteral("错误：无效的密码。"));
    return stored;
}

QDate dateOption(const CommandLine& line, const QString& name)
{
    try {
        // The option is required first, so a missing date is reported as missing. A
        // ConversionError from parseYmd becomes a UsageError that quotes the value as typed, and
        // so ends with exit code 2 rather than 1.
        return parseYmd(line.required(name));
    } catch (const ConversionError&) {
        throw UsageError(
            QStringLiteral("--%1 应为 yyyy-mm-dd 格式的日期，而不是“%2”。").arg(name, line.value(name)));
    }
}

// Shared by report and paintsPages, so both parse a report line the same way.
const QStringList kReportOptions = {QStringLiteral("user"),   QStringLiteral("from"),
                                    QStringLiteral("to"),     QStringLiteral("view"),
                                    QStringLiteral("format"), QStringLiteral("output"),
                                    QStringLiteral("month")};

// --month as the first day of its month.
QDate monthOption(const CommandLine& line)
{
    const QString text = line.required(QStringLiteral("month"));
    // For example, 2024-03 becomes 2024-03-01. The length check demands exactly seven characters,
    // so only the yyyy-mm form passes, even where parsing the padded text would succeed.
    const QDate month = QDate::fromString(text + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    if (!month.isValid() || text.size() != 7)
        throw UsageError(QStringLiteral("--month 应为 yyyy-mm 格式的月份，而不是“%1”。").arg(text));
    return month;
}

// The format asked for: --format, or the output file's extension.
QString reportFormat(const CommandLine& line)
{
    // An explicit --format wins, lowercased. Otherwise the output's suffix is used, so out.PDF
    // gives pdf. With neither, the result is empty and report refuses it as an unknown format.
    const QString format = line.value(QStringLiteral("format")).toLower();
    return format.isEmpty() ? QFileInfo(line.value(QStringLiteral("output"))).suffix().toLower() : format;
}

int report(const QStringList& arguments)
{
    // Every option is checked before the ledger is opened, so a wrong line never asks for a
    // password. The budget view takes --month in place of --from and --to, and the other views
    // refuse --month. A --from later than --to is refused.
    const CommandLine line(arguments, kReportHelp, kReportOptions, {});
    if (helpShown(line))
        return kExitOk;
    line.noPositional();
    const QString user = line.required(QStringLiteral("user"));
    const QString view = line.isSet(QStringLiteral("view")) ? line.value(QStringLiteral("view"))
                                                            : QStringLiteral("transactions");
    if (view != QLatin1String("transactions") && view != QLatin1String("rankings") &&
        view != QLatin1String("budget"))
        throw UsageError(
            QStringLiteral("--view 应为 transactions、rankings 或 budget，而不是“%1”。").arg(view));
    const bool budgetView = view == QLatin1String("budget");
    QDate from, to, month;
    if (budgetView) {
        if (line.isSet(QStringLiteral("from")) || line.isSet(QStringLiteral("to")))
            throw UsageError(QStringLiteral("--view budget 用 --month 指定预算月，不用 --from 和 --to。"));
        month = monthOption(line);
    } else {
        if (line.isSet(QStringLiteral("month")))
            throw UsageError(QStringLiteral("--month 只用于 --view budget。"));
        from = dateOption(line, QStringLiteral("from"));
        to = dateOption(line, QStringLiteral("to"));
        if (from > to)
            throw UsageError(QStringLiteral("--from 不能晚于 --to。"));
    }
    // The output path is made absolute while the command line is still being checked, before the
    // ledger is opened.
    const QString output = QFileInfo(line.required(QStringLiteral("output"))).absoluteFilePath();
    const QString format = reportFormat(line);
    const QStringList formats = {QStringLiteral("csv"), QStringLiteral("xlsx"), QStringLiteral("html"),
                                 QStringLiteral("pdf")};
    if (!formats.contains(format))
        throw UsageError(QStringLiteral("--format 应为 csv、xlsx、html 或 pdf。"));

    Ledger ledger(line.ledgerLocation());
    const QString name = logIn(ledger, user);
    // The budget view writes its file and returns at once, without a progress bar. Its CSV is the
    // same line list that budget show prints.
    if (budgetView) {
        const BudgetMonth shown = budgets::budgetMonth(ledger, name, month);
        const ReportHeader header = budgets::reportHeader(shown, name);
        const QVector<BudgetReportLine> lines = budgets::reportLines(shown);
        if (format == QLatin1String("pdf"))
            writeReportPdf(output, buildBudgetReport(header, lines, ReportUnits::screen()), {}, 1, header.title());
        else if (format == QLatin1String("xlsx"))
            exportBudgetXlsx(installedFile(QStringLiteral("budget.xlsx")), output, header, lines);
        else if (format == QLatin1String("html"))
            exportBudgetHtml(installedFile(QStringLiteral("budget.html")), output, header, lines);
        else
            exportBudgetCsv(output, lines);
        print(stdout, QStringLiteral("已写入 %1\n").arg(QDir::toNativeSeparators(output)));
        return kExitOk;
    }
    // The other views query the period once and show progress in two stages. The step callback
    // passes each exporter's done and total counts on to the bar; the PDF path is given no
    // callback.
    ProgressBar progress;
    progress.start(QStringLiteral("查询"));
    const PeriodSummary period = ledger.queryPeriod(name, from, to);
    const ReportHeader header = ReportHeader::of(period, name);
    const bool rankings = view == QLatin1String("rankings");
    // The ranking lines are the income ranking followed by the expense ranking, in one list for
    // every format.
    const QVector<CategoryTotal> lines = period.incomeRanking + period.expenseRanking;
    progress.start(QStringLiteral("写入"));
    const Progress step = [&progress](qint64 done, qint64 total) { progress.show(done, total); };
    if (format == QLatin1String("pdf")) {
        const ReportUnits units = ReportUnits::screen();
        writeReportPdf(output, rankings ? buildRankingsReport(header, lines, units)
                                        : buildTransactionsReport(header, period.records, units));
    } else if (format == QLatin1String("xlsx")) {
        // The xlsx and html formats take their template from installedFile: cates for rankings and
        // trans for transactions.
        if (rankings)
            exportRankingsXlsx(installedFile(QStringLiteral("cates.xlsx")), output, header, lines, step);
        else
            exportTransactionsXlsx(installedFile(QStringLiteral("trans.xlsx")), output, header,
                                   period.records, step);
    } else if (format == QLatin1String("html")) {
        if (rankings)
            exportRankingsHtml(installedFile(QStringLiteral("cates.html")), output, header, lines, step);
        else
            exportTransactionsHtml(installedFile(QStringLiteral("trans.html")), output, header,
                                   period.records, step);
    } else if (rankings) {
        exportRankingsCsv(output, lines, step);
    } else {
        exportTransactionsCsv(output, period.records, step);
    }
    progress.clear();
    print(stdout, QStringLiteral("已写入 %1\n").arg(QDir::toNativeSeparators(output)));
    return kExitOk;
}

int importBill(const QStringList& arguments)
{
    // The bill file is the one bare argument, and the options are read before the ledger is opened
    // and the user logged in.
    const CommandLine line(arguments, kImportHelp, {QStringLiteral("user"), QStringLiteral("mapping")},
                           {QStringLiteral("dry-run"), QStringLiteral("include-duplicates")});
    if (helpShown(line))
        return kExitOk;
    const QString file = line.onePositional(QStringLiteral("账单文件"));
    const QString user = line.required(QStringLiteral("user"));
    const bool dryRun = line.isSet(QStringLiteral("dry-run"));
    const bool includeDuplicates = line.isSet(QStringLiteral("include-duplicates"));

    Ledger ledger(line.ledgerLocation());
    const QString name = logIn(ledger, user);
    ProgressBar progress;
    progress.start(QStringLiteral("读取"));
    // The bill is read as it is planned, never held whole.
    BillReader bill(file, [&progress](qint64 done, qint64 total) { progress.show(done, total); });
    // The mapping starts from the bill's headers and a default-constructed MappingMemory. A
    // --mapping text is applied on top of it, and its ConversionError becomes a UsageError. A
    // mapping that is still incomplete ends the command with the hint about the date and amount
    // columns.
    BillMapping mapping = startingMapping(bill.headers(), MappingMemory());
    if (line.isSet(QStringLiteral("mapping"))) {
        try {
            mapping = applyMappingText(mapping, bill.headers(), line.value(QStringLiteral("mapping")));
        } catch (const ConversionError& e) {
            throw UsageError(e.message());
        }
    }
    if (!mapping.isComplete())
        throw AppError(
            QStringLiteral("无法确定账单的日期列和金额列：请用 --mapping date=列名,amount=列名 指定"
                           "（或用 income=列名,expense=列名 指定收入、支出金额列）。"));
    // The plan uses the user's stored import options. Duplicates are then marked against the
    // user's stored records and orders, and recurring matches against the recurring records, all
    // before anything is stored.
    ImportPlan plan = planImport(bill, mapping, loadImportOptions(ledger, name));
    progress.start(QStringLiteral("检查"));
    markDuplicates(plan, storedRecordsFor(ledger, name, plan), storedOrdersFor(ledger, name, plan));
    markRecurringMatches(plan, recurringRecordsFor(ledger, name, plan));
    // A dry run stops before storing but still prints the summary, marked as a dry run.
    // --include-duplicates is passed both to the records that are stored and to the summary.
    if (!dryRun) {
        progress.start(QStringLiteral("存入"));
        // One transaction: every record is stored, or none.
        ledger.insertRecords(name, plan.records(includeDuplicates));
    }
    progress.clear();
    print(stdout,
          importSummary(plan, includeDuplicates, dryRun ? ImportTarget::DryRun : ImportTarget::Ledger) +
              QLatin1Char('\n'));
    return kExitOk;
}

int backup(const QStringList& arguments)
{
    const CommandLine line(arguments, kBackupHelp, {}, {});
    if (helpShown(line))
        return kExitOk;
    // withLedgerExtension adds the ledger extension when it is missing, and the target is made
    // absolute. A path that exists but is not a regular file is refused before the ledger location
    // is even worked out.
    const QString target =
        QFileInfo(withLedgerExtension(line.onePositional(QStringLiteral("备份文件")))).absoluteFilePath();
    // A backup is a ledger file: it cannot go into a device or a pipe, and is never renamed over one.
    if (QFileInfo::exists(target) && !QFileInfo(target).isFile())
        throw AppError(
            QStringLiteral("%1 不是普通文件：备份只能写入文件。").arg(QDir::toNativeSeparators(target)));
    const QString ledger = line.ledgerLocation();
    ProgressBar progress;
    progress.start(QStringLiteral("备份"));
    // A temporary Ledger is opened just for the backup, and no login is asked for.
    Ledger(ledger).backupTo(target);
    progress.clear();
    print(stdout, QStringLiteral("已备份到 %1\n").arg(QDir::toNativeSeparators(target)));
    return kExitOk;
}

// budget set / budget show: one person's budget lines from a script.
int budget(const QStringList& arguments)
{
    // set and show share one parser, so the set-only options are refused for show by hand further
    // down. --month is required for show and optional for set. --start-day must lie between 1 and
    // budgets::kLatestMonthStart.
    const CommandLine line(
        arguments, kBudgetHelp,
        {QStringLiteral("user"), QStringLiteral("category"), QStringLiteral("amount"),
         QStringLiteral("month"), QStringLiteral("start-day")},
        {QStringLiteral("total"), QStringLiteral("only-this-month"), QStringLiteral("rollover")});
    if (helpShown(line))
        return kExitOk;
    const QString action = line.onePositional(QStringLiteral("set 或 show"));
    if (action != QLatin1String("set") && action != QLatin1String("show"))
        throw UsageError(QStringLiteral("budget 之后应为 set 或 show，而不是“%1”。").arg(action));
    const QString user = line.required(QStringLiteral("user"));
    QDate month;
    if (action == QLatin1String("show") || line.isSet(QStringLiteral("month")))
        month = monthOption(line);
    std::optional<int> startDay;
    if (line.isSet(QStringLiteral("start-day"))) {
        bool ok = false;
        startDay = line.value(QStringLiteral("start-day")).toInt(&ok);
        if (!ok || *startDay < 1 || *startDay > budgets::kLatestMonthStart)
            throw UsageError(QStringLiteral("--start-day 应为 1 到 28 之间的日子。"));
    }
    BudgetRow row;
    if (action == QLatin1String("set")) {
        const bool total = line.isSet(QStringLiteral("total"));
        // The test passes when exactly one of --total and --category is given, and fails when both
        // are given. With neither it also fails, unless --start-day is given: "budget set
        // --start-day 10" alone then only changes the month start, and row.amount stays empty.
        if (total == line.isSet(QStringLiteral("category")) && !(startDay && !total))
            throw UsageError(QStringLiteral("请给出 --total 或 --category 之一。"));
        if (total || line.isSet(QStringLiteral("category"))) {
            const QString amount = line.required(QStringLiteral("amount"));
            AmountProblem problem = AmountProblem::None;
            const auto money = Money::parse(amount, &problem);
            // A parse with no value is accepted only when the problem is AmountProblem::Zero.
            // value_or then stores a zero Money, the budget that allows no spending.
            if (!money && problem != AmountProblem::Zero)
                throw UsageError(
                    QStringLiteral("--amount 应为 0 到 9999999999.99 之间的金额，而不是“%1”。").arg(amount));
            row.amount = money.value_or(Money());
            row.onlyThisMonth = line.isSet(QStringLiteral("only-this-month"));
            row.rollover = line.isSet(QStringLiteral("rollover"));
        }
    } else if (line.isSet(QStringLiteral("total")) || line.isSet(QStringLiteral("category")) ||
               line.isSet(QStringLiteral("amount")) || startDay) {
        throw UsageError(QStringLiteral("budget show 只需要 --user 和 --month。"));
    }

    Ledger ledger(line.ledgerLocation());
    const QString name = logIn(ledger, user);
    if (action == QLatin1String("show")) {
        const BudgetMonth shown = budgets::budgetMonth(ledger, name, month);
        QString out = QStringLiteral("line,budget,spent,left,state\n");
        // Names and states go through csvField; the amounts are written as Money::toString gives
        // them.
        for (const BudgetReportLine& l : budgets::reportLines(shown))
            out += QStringList{csvField(l.name, true), l.budget.toString(), l.spent.toString(),
                               l.left.toString(), csvField(l.state, true)}
                       .join(QLatin1Char(',')) +
                   QLatin1Char('\n');
        print(stdout, out);
        return kExitOk;
    }
    // The start day is stored before the month is worked out, so a default month below already
    // follows the new start.
    if (startDay)
        budgets::setMonthStart(ledger, name, *startDay);
    // An empty row.amount means only --start-day was given, so nothing more is set.
    if (!row.amount)
        return kExitOk;
    if (line.isSet(QStringLiteral("category"))) {
        const QString path = trimBlanks(line.value(QStringLiteral("category")));
        // Each expense category is compared by its full path. The id of the last entry whose path
        // matches the trimmed --category is kept, and 0 means none matched.
        for (const CategoryEntry& e : ledger.categoryEntries(name, RecordType::Expense, true))
            row.category = e.path() == path ? e.id : row.category;
        if (row.category == 0)
            throw AppError(QStringLiteral("用户 %1 没有支出类别“%2”。").arg(name, path));
    }
    // Without --month the row goes into the budget month that contains today, under the user's
    // month start.
    row.month =
        month.isValid() ? month : budgets::monthOf(QDate::currentDate(), budgets::monthStart(ledger, name));
    budgets::setRow(ledger, name, row);
    // A category of 0 marks the total budget, named by budgets::totalName in the message.
    const QString what =
        row.category ? QStringLiteral("“%1”的预算").arg(trimBlanks(line.value(QStringLiteral("category"))))
                     : budgets::totalName();
    const QString when = row.onlyThisMonth ? QStringLiteral("仅 %1").arg(formatYearMonth(row.month))
                                           : QStringLiteral("从 %1 起每月").arg(formatYearMonth(row.month));
    print(stdout, QStringLiteral("已设定%1：%2（%3）\n").arg(what, row.amount->toString(), when));
    return kExitOk;
}

int check(const QStringList& arguments)
{
    const CommandLine line(arguments, kCheckHelp, {}, {});
    if (helpShown(line))
        return kExitOk;
    line.noPositional();
    const QString ledger = line.ledgerLocation();
    ProgressBar progress;
    progress.start(QStringLiteral("检查"));
    QString problem;
    // A server ledger is opened and checked through Ledger::verify, and problem stays empty on
    // that path. A file is examined by ledgerProblem, and any text it returns becomes an AppError
    // and exit code 1.
    if (isServerLocation(ledger))
        Ledger(ledger).verify();
    else
        problem = ledgerProblem(ledger);
    progress.clear();
    if (!problem.isEmpty())
        throw AppError(problem);
    print(stdout,
          QStringLiteral("账本 %1 完好。\n")
              .arg(shownLocation(ledger)));
    return kExitOk;
}

const char* const kRecurringHelp = R"(用法：zendrel-cli recurring add|list|delete --user 名称 [选项]

周期记账：房租、工资、订阅等按时重复的收支。到期的记录由 zendrel-cli catch-up 或程序登录时记入。

  add     添加一条周期记账
  list    列出该用户的周期记账和下次日期
  delete  删除一条（编号见 list）；已记入的记录保留：recurring delete --user 名称 编号

add 的选项：
  --type 类型        支出或收入
  --category 类别    类别名称（二级类别写作“父 › 子”）
  --amount 金额      金额，例如 3000 或 12.50
  --note 备注        备注
  --every 单位       day、week、month 或 year（每天、每周、每月、每年）
  --interval N       每隔几个单位（默认 1）
  --day 日           按月时在每月哪一天：1 到 31（短的月份为最后一天）或 last（最后一天）；
                     默认为开始日期的那一天
  --start 日期       开始日期，yyyy-mm-dd（默认今天）
  --until 日期       结束日期（包括这一天）
  --times N          共记 N 次后结束
  --mode 方式        book（自动记账，默认）或 confirm（放入待保存列表，确认后保存）
  --remind 天数      提前几天提醒（默认 0）
  --from-today       开始日期在过去时，只从今天起记；否则过去的各次在下次 catch-up 时补记

共同选项：
  --user 名称        用户名称（需要该用户的密码）
  --ledger 账本      账本文件或 postgresql:// 地址（默认为本地账本）
  --help             显示这段说明
)";

const char* const kCatchUpHelp = R"(用法：zendrel-cli catch-up [--user 名称] [选项]

记入所有到今天为止到期、还没有记入的周期记账，按日期先后，每一次只记一次，即使几台电脑
同时运行也是如此。自动记账的直接存入，需确认的放入待保存列表。没有 --user 时处理所有用户
（不需要密码，与 backup 相同）。

选项：
  --user 名称        只处理这个用户（需要该用户的密码）
  --ledger 账本      账本文件或 postgresql:// 地址（默认为本地账本）
  --help             显示这段说明
)";

int intOption(const CommandLine& line, const QString& name, int least, int most, int fallback)
{
    // When the option is absent, the fallback is returned without the range check; this is how
    // accounts add stores 0 for a day that was not given.
    if (!line.isSet(name))
        return fallback;
    bool ok = false;
    // The value is trimmed first, so --interval " 3 " gives 3. Text that is not an integer, or
    // lies outside least to most, is a UsageError.
    const int n = line.value(name).trimmed().toInt(&ok);
    if (!ok || n < least || n > most)
        throw UsageError(QStringLiteral("--%1 应为 %2 到 %3 之间的整数，而不是“%4”。")
                             .arg(name)
                             .arg(least)
                             .arg(most)
                             .arg(line.value(name)));
    return n;
}

recurring::Rule ruleOptions(const CommandLine& line)
{
    // Builds the rule from the add options alone, so every check here runs before the ledger is
    // opened. recurring::problem has the last word on the finished rule, and its text becomes a
    // UsageError.
    recurring::Rule rule;
    const auto type = typeFromText(line.required(QStringLiteral("type")));
    if (!type)
        throw UsageError(
            QStringLiteral("--type 应为 支出 或 收入，而不是“%1”。").arg(line.value(QStringLiteral("type"))));
    rule.type = *type;
    rule.category = line.required(QStringLiteral("category")).trimmed();
    // The amount must parse and be at least one cent.
    const auto amount = Money::parse(line.required(QStringLiteral("amount")));
    if (!amount || amount->cents() < 1)
        throw UsageError(QStringLiteral("--amount 应为 0.01 以上的金额，而不是“%1”。")
                             .arg(line.value(QStringLiteral("amount"))));
    rule.amount = *amount;
    rule.note = line.value(QStringLiteral("note"));
    recurrence::Schedule& s = rule.schedule;
    if (!recurrence::unitFromName(line.required(QStringLiteral("every")).trimmed().toLower(), &s.unit))
        throw UsageError(QStringLiteral("--every 应为 day、week、month 或 year，而不是“%1”。")
                             .arg(line.value(QStringLiteral("every"))));
    s.every = intOption(line, QStringLiteral("interval"), 1, recurrence::kLongestStep, 1);
    if (line.isSet(QStringLiteral("day"))) {
        if (s.unit != recurrence::Unit::Month)
            throw UsageError(QStringLiteral("--day 只用于 --every month。"));
        // "last" is tested before intOption, which would refuse it. Any other value must be a day
        // from 1 to 31, and --day is refused for every unit but month.
        s.day = line.value(QStringLiteral("day")).trimmed().toLower() == QLatin1String("last")
                    ? recurrence::kLastDay
                    : intOption(line, QStringLiteral("day"), 1, 31, 1);
    }
    s.start = line.isSet(QStringLiteral("start")) ? dateOption(line, QStringLiteral("start"))
                                                  : QDate::currentDate();
    // --until and --times exclude each other. With neither, the schedule's end keeps its default.
    if (line.isSet(QStringLiteral("until")) && line.isSet(QStringLiteral("times")))
        throw UsageError(QStringLiteral("--until 和 --times 只能选一个。"));
    if (line.isSet(QStringLiteral("until"))) {
        s.end = recurrence::End::OnDate;
        s.until = dateOption(line, QStringLiteral("until"));
    } else if (line.isSet(QStringLiteral("times"))) {
        s.end = recurrence::End::AfterTimes;
        s.times = intOption(line, QStringLiteral("times"), 1, 1000000, 1);
    }
    // The mode is trimmed and lowercased, and anything but book or confirm is refused; book is the
    // default.
    const QString mode = line.isSet(QStringLiteral("mode"))
                             ? line.value(QStringLiteral("mode")).trimmed().toLower()
                             : QStringLiteral("book");
    if (mode != QLatin1String("book") && mode != QLatin1String("confirm"))
        throw UsageError(QStringLiteral("--mode 应为 book 或 confirm，而不是“%1”。").arg(mode));
    rule.mode = mode == QLatin1String("book") ? recurring::Mode::Book : recurring::Mode::Confirm;
    rule.remindDays = intOption(line, QStringLiteral("remind"), 0, recurring::kLongestReminder, 0);
    const QString wrong = recurring::problem(rule);
    if (!wrong.isEmpty())
        throw UsageError(wrong);
    return rule;
}

QString ruleLine(const recurring::Rule& r)
{
    // The first arg fills %1 with the id. Each later multi-argument arg fills the lowest remaining
    // markers in one pass, so a category or note that contains a marker such as %3 is printed as
    // typed. A rule with no next due date shows as ended, and the paused mark and the note appear
    // only when present.
    const QDate next = recurring::nextDue(r);
    return QStringLiteral("%1  %2  %3  %4  %5  %6  %7%8%9\n")
        .arg(r.id)
        .arg(typeText(r.type), r.category, r.amount.toString(), recurrence::describe(r.schedule),
             recurring::modeText(r.mode))
        .arg(next.isValid() ? QStringLiteral("下次 ") + formatYmd(next) : QStringLiteral("已结束"),
             r.paused ? QStringLiteral("  已暂停") : QString(),
             r.note.isEmpty() ? QString() : QStringLiteral("  ") + r.note);
}

int recurringCommand(const QStringList& arguments)
{
    // The action comes first; options without one name none.
    const QString action = arguments.value(0).startsWith(QLatin1Char('-')) ? QString() : arguments.value(0);
    const CommandLine line(action.isEmpty() ? arguments : arguments.mid(1), kRecurringHelp,
                           {QStringLiteral("user"), QStringLiteral("type"), QStringLiteral("category"),
                            QStringLiteral("amount"), QStringLiteral("note"), QStringLiteral("every"),
                            QStringLiteral("interval"), QStringLiteral("day"), QStringLiteral("start"),
                            QStringLiteral("until"), QStringLiteral("times"), QStringLiteral("mode"),
                            QStringLiteral("remind")},
                           {QStringLiteral("from-today")});
    if (helpShown(line))
        return kExitOk;
    // Help is answered before the action is checked. add checks every option before the ledger is
    // opened, while list and delete open it first.
    if (action.isEmpty())
        throw UsageError(QStringLiteral("缺少 add、list 或 delete。"));
    if (action != QLatin1String("add") && action != QLatin1String("list") &&
        action != QLatin1String("delete"))
        throw UsageError(QStringLiteral("未知的操作“%1”：应为 add、list 或 delete。").arg(action));
    const QString user = line.required(QStringLiteral("user"));
    if (action == QLatin1String("add")) {
        line.noPositional();
        recurring::Rule rule = ruleOptions(line);
        const QDate today = QDate::currentDate();
        // With --from-today and a start in the past, madeFrom is set to today, and the count of
        // past dates below then starts from today.
        if (line.isSet(QStringLiteral("from-today")) && rule.schedule.start < today)
            rule.madeFrom = today;
        Ledger ledger(line.ledgerLocation());
        const QString name = logIn(ledger, user);
        rule.id = recurring::addRule(ledger, name, rule);
        const QDate start = rule.madeFrom.isValid() ? rule.madeFrom : rule.schedule.start;
        // The dates already due between the start (or madeFrom) and today are only counted and
        // reported here; this command books none of them.
        const int past = int(recurrence::between(rule.schedule, start, today).size());
        print(stdout, QStringLiteral("已添加周期记账 %1。\n").arg(rule.id));
        if (past > 0)
            print(stdout, QStringLiteral("到今天已到期 %1 次，将在下次 catch-up 或登录时记入。\n").arg(past));
        return kExitOk;
    }
    Ledger ledger(line.ledgerLocation());
    const QString name = logIn(ledger, user);
    const QVector<recurring::Rule> rules = recurring::rules(ledger, name);
    if (action == QLatin1String("list")) {
        line.noPositional();
        if (rules.isEmpty())
            print(stdout, QStringLiteral("用户 %1 没有周期记账。\n").arg(name));
        for (const recurring::Rule& r : rules)
            print(stdout, ruleLine(r));
        return kExitOk;
    }
    // The id must belong to one of this user's rules, checked against the list just read. Text
    // that is not a number, or an id the user does not have, ends in an AppError, and deleteRule
    // is never called with it.
    const QString typed = line.onePositional(QStringLiteral("要删除的编号"));
    bool ok = false;
    const qint64 id = typed.trimmed().toLongLong(&ok);
    const bool known = ok && std::any_of(rules.cbegin(), rules.cend(),
                                         [id](const recurring::Rule& r) { return r.id == id; });
    if (!known)
        throw AppError(QStringLiteral("用户 %1 没有编号为“%2”的周期记账。").arg(name, typed));
    recurring::deleteRule(ledger, name, id);
    print(stdout, QStringLiteral("已删除周期记账 %1；已记入的记录保留。\n").arg(id));
    return kExitOk;
}

const char* const kPairHelp = R"(用法：zendrel-cli pair --user 名称 --device 手机名称 [--address 地址]
      zendrel-cli pair --user 名称 --list
      zendrel-cli pair --user 名称 --revoke 手机名称

手机记账：为用户的账本配对一部手机。显示手机要打开的网页地址（其中带有令牌）和令牌本身；
令牌只显示这一次，账本中只保存它的散列值。取消配对后，这个令牌立即失效。

选项：
  --user 名称        用户名称（需要该用户的密码）
  --device 名称      手机的名称，例如“妈妈的手机”
  --address 地址     zendrel-web 在家庭网络中的地址（默认 http://本机名称:8765/）
  --list             列出已配对的手机
  --revoke 名称      取消这部手机的配对
  --ledger 账本      账本文件或 postgresql:// 地址（默认为本地账本）
  --help             显示这段说明
)";

// The page's address with the token after '#': a browser keeps it to itself, so it is in no request
// line, log or referrer.
QString pairedAddress(QString address, const QString& token)
{
    // With no --address, the page is taken to be on this machine's host name at
    // phone::kDefaultWebPort. A final slash is added when missing, so an address with or without
    // one gives the same result, with #t= and the token after the slash.
    if (address.isEmpty())
        address = QStringLiteral("http://%1:%2/").arg(QSysInfo::machineHostName()).arg(phone::kDefaultWebPort);
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    return address + QStringLiteral("#t=") + token;
}

int pairCommand(const QStringList& arguments)
{
    const CommandLine line(arguments, kPairHelp,
                           {QStringLiteral("user"), QStringLiteral("device"), QStringLiteral("address"),
                            QStringLiteral("revoke")},
                           {QStringLiteral("list")});
    if (helpShown(line))
        return kExitOk;
    line.noPositional();
    // Exactly one of --device, --list and --revoke must be given, counted by adding the three
    // flags as integers, and this is checked before the ledger is opened.
    const int actions = int(line.isSet(QStringLiteral("device"))) + int(line.isSet(QStringLiteral("list"))) +
                        int(line.isSet(QStringLiteral("revoke")));
    if (actions != 1)
        throw UsageError(QStringLiteral("请给出 --device、--list 或 --revoke 中的一个。"));
    Ledger ledger(line.ledgerLocation());
    const QString name = logIn(ledger, line.required(QStringLiteral("user")));
    if (line.isSet(QStringLiteral("list"))) {
        // One name,date line per device, with the pairing time in ISO form.
        for (const phone::Device& d : phone::devices(ledger, name))
            print(stdout, QStringLiteral("%1,%2\n").arg(d.name, d.paired.toString(Qt::ISODate)));
        return kExitOk;
    }
    if (line.isSet(QStringLiteral("revoke"))) {
        const QString device = line.value(QStringLiteral("revoke"));
        // A false answer means the user has no device of that name, and it ends in an AppError;
        // the messages show the name trimmed.
        if (!phone::revoke(ledger, name, device))
            throw AppError(QStringLiteral("用户 %1 没有名为“%2”的手机。").arg(name, device.trimmed()));
        print(stdout, QStringLiteral("已取消“%1”的配对，它的令牌不再有效。\n").arg(device.trimmed()));
        return kExitOk;
    }
    // Pairs a new device under the --device name and prints the address and the token, each on its
    // own line.
    const QString token = phone::pair(ledger, name, line.value(QStringLiteral("device")));
    print(stdout, QStringLiteral("address: %1\ntoken: %2\n")
                      .arg(pairedAddress(line.value(QStringLiteral("address")), token), token));
    return kExitOk;
}

QString madeSummary(const QString& user, const QVector<recurring::Made>& made)
{
    // Every entry that was not booked is counted as placed on the list to be confirmed. For
    // example, three entries with two booked print 2 and 1. An empty list gives the nothing-due
    // line instead.
    const auto booked = std::count_if(made.cbegin(), made.cend(), [](const recurring::Made& m) {
        return m.outcome == recurring::Outcome::Booked;
    });
    if (made.isEmpty())
        return QStringLiteral("%1：没有到期的周期记账。\n").arg(user);
    return QStringLiteral("%1：记账 %2 笔，放入待保存列表 %3 笔。\n")
        .arg(user)
        .arg(booked)
        .arg(made.size() - booked);
}

int catchUpCommand(const QStringList& arguments)
{
    const CommandLine line(arguments, kCatchUpHelp, {QStringLiteral("user")}, {});
    if (helpShown(line))
        return kExitOk;
    line.noPositional();
    Ledger ledger(line.ledgerLocation());
    // Today is read once and passed in, so every user is caught up to the same date even if the
    // run passes midnight. With --user only that user is handled, after login. Without it
    // catchUpAll handles every user, and no password is asked for.
    const QDate today = QDate::currentDate();
    if (line.isSet(QStringLiteral("user"))) {
        const QString name = logIn(ledger, line.value(QStringLiteral("user")));
        print(stdout, madeSummary(name, recurring::catchUp(ledger, name, today)));
        return kExitOk;
    }
    for (const auto& [name, made] : recurring::catchUpAll(ledger, today))
        print(stdout, madeSummary(name, made));
    return kExitOk;
}


// A signed amount: a balance may be below zero; "0" is one too.
Money signedAmountOption(const CommandLine& line, const QString& name)
{
    QString text = trimBlanks(line.value(name));
    // One leading ASCII minus or full-width minus is removed before parsing, and the sign is put
    // back on the cents, so -350.50 gives -35050 cents. A parse with no value is accepted only for
    // AmountProblem::Zero and gives zero. Callers check that the option is set, or require it,
    // before calling, because an absent option reads as empty text.
    const bool negative = text.startsWith(QLatin1Char('-')) || text.startsWith(QChar(0xFF0D));
    if (negative)
        text = text.mid(1);
    AmountProblem problem = AmountProblem::None;
    const auto money = Money::parse(text, &problem);
    if (!money && problem != AmountProblem::Zero)
        throw UsageError(QStringLiteral("--%1 应为金额，如 1200、-350.50 或 0，而不是“%2”。").arg(name, line.value(name)));
    const qint64 cents = money.value_or(Money()).cents();
    return Money::fromCents(negative ? -cents : cents);
}

Money positiveAmountOption(const CommandLine& line, const QString& name)
{
    // No problem code is examined here, unlike in signedAmountOption, so every parse without a
    // value is a UsageError, zero included.
    const QString text = line.required(name);
    const auto money = Money::parse(text);
    if (!money)
        throw UsageError(
            QStringLiteral("--%1 应为 0.01 到 9999999999.99 之间的金额，而不是“%2”。").arg(name, text));
    return *money;
}

QDate dateOptionOrToday(const CommandLine& line, const QString& name)
{
    return line.isSet(name) ? dateOption(line, name) : QDate::currentDate();
}

money::Account namedAccount(Ledger& ledger, const QString& user, const QString& name)
{
    // The account is looked up by name among the user's accounts. No match is an AppError that
    // shows the trimmed text.
    const auto account = money::accountNamed(ledger, user, name);
    if (!account)
        throw AppError(QStringLiteral("用户 %1 没有名为“%2”的账户。").arg(user, trimBlanks(name)));
    return *account;
}

int accountsCommand(const QStringList& arguments)
{
    // The action is found as in recurringCommand, and no further bare argument is allowed. With no
    // action the user's accounts are listed as CSV, with balances at the end of today. add checks
    // all its options before the ledger is opened. hide, unhide and delete first look the account
    // up by --name.
    const QString action = arguments.value(0).startsWith(QLatin1Char('-')) ? QString() : arguments.value(0);
    const CommandLine line(action.isEmpty() ? arguments : arguments.mid(1), kAccountsHelp,
                           {QStringLiteral("user"), QStringLiteral("name"), QStringLiteral("kind"),
                            QStringLiteral("opening"), QStringLiteral("since"), QStringLiteral("limit"),
                            QStringLiteral("statement-day"), QStringLiteral("due-day")},
                           {QStringLiteral("not-in-net-assets")});
    if (helpShown(line))
        return kExitOk;
    line.noPositional();
    const QStringList actions = {QStringLiteral("add"), QStringLiteral("hide"), QStringLiteral("unhide"),
                                 QStringLiteral("delete")};
    if (!action.isEmpty() && !actions.contains(action))
        throw UsageError(
            QStringLiteral("未知的操作“%1”：应为 add、hide、unhide 或 delete，或不写操作以列出账户。").arg(action));
    const QString user = line.required(QStringLiteral("user"));
    if (action.isEmpty()) {
        Ledger ledger(line.ledgerLocation());
        const QString name = logIn(ledger, user);
        const money::Balances now = money::balances(ledger, name, QDate::currentDate());
        QString out = QStringLiteral(
            "name,kind,balance,opening_balance,opening_date,net_assets,hidden,credit_limit,statement_day,due_day\n");
        // The credit limit, the statement day and the due day are left empty when unset, a day of
        // 0 counting as unset. The two flags are written as 1 or 0.
        for (const money::Balance& b : now.accounts) {
            const money::Account& a = b.account;
            out += QStringList{csvField(a.name, true),
                               csvField(money::kindName(a.kind), true),
                               b.balance.toString(),
                               a.opening.toString(),
                               formatYmd(a.openingDate),
                               a.inNetAssets ? QStringLiteral("1") : QStringLiteral("0"),
                               a.hidden ? QStringLiteral("1") : QStringLiteral("0"),
                               a.creditLimit ? a.creditLimit->toString() : QString(),
                               a.statementDay ? QString::number(a.statementDay) : QString(),
                               a.dueDay ? QString::number(a.dueDay) : QString()}
                       .join(QLatin1Char(',')) +
                   QLatin1Char('\n');
        }
        print(stdout, out);
        return kExitOk;
    }
    const QString accountName = line.required(QStringLiteral("name"));
    if (action == QLatin1String("add")) {
        money::Account a;
        a.name = accountName;
        const auto kind = money::kindFromText(line.required(QStringLiteral("kind")));
        if (!kind)
            throw UsageError(QStringLiteral("--kind 应为 现金、储蓄卡、信用卡、支付宝、微信、其他、借出 或 借入，而不是“%1”。")
                                 .arg(line.value(QStringLiteral("kind"))));
        a.kind = *kind;
        // The opening balance may be negative or zero and defaults to zero. It counts from the
        // --since date, which defaults to today.
        a.opening = line.isSet(QStringLiteral("opening")) ? signedAmountOption(line, QStringLiteral("opening")) : Money();
        a.openingDate = dateOptionOrToday(line, QStringLiteral("since"));
        a.inNetAssets = !line.isSet(QStringLiteral("not-in-net-assets"));
        const bool cardOptions = line.isSet(QStringLiteral("limit")) || line.isSet(QStringLiteral("statement-day")) ||
                                 line.isSet(QStringLiteral("due-day"));
        // Card options are refused for any kind but credit. A limit is read as a signed amount so
        // that 0 is allowed, then refused when it is below zero. Days that were not given stay 0.
        if (cardOptions && a.kind != money::Kind::Credit)
            throw UsageError(QStringLiteral("--limit、--statement-day 和 --due-day 只用于信用卡。"));
        if (line.isSet(QStringLiteral("limit"))) {
            const Money limit = signedAmountOption(line, QStringLiteral("limit"));
            if (limit.cents() < 0)
                throw UsageError(QStringLiteral("--limit 应为 0 或以上的金额。"));
            a.creditLimit = limit;
        }
        a.statementDay = intOption(line, QStringLiteral("statement-day"), 1, 31, 0);
        a.dueDay = intOption(line, QStringLiteral("due-day"), 1, 31, 0);
        Ledger ledger(line.ledgerLocation());
        const QString name = logIn(ledger, user);
        money::addAccount(ledger, name, a);
        print(stdout, QStringLiteral("已添加账户“%1”（%2）。\n").arg(trimBlanks(accountName), money::kindName(a.kind)));
        return kExitOk;
    }
    Ledger ledger(line.ledgerLocation());
    const QString name = logIn(ledger, user);
    const money::Account a = namedAccount(ledger, name, accountName);
    if (action == QLatin1String("delete")) {
        money::deleteAccount(ledger, name, a.id);
        print(stdout, QStringLiteral("已删除账户“%1”。\n").arg(a.name));
        return kExitOk;
    }
    const bool hide = action == QLatin1String("hide");
    money::setHidden(ledger, name, a.id, hide);
    print(stdout, (hide ? QStringLiteral("已隐藏账户“%1”。\n") : QStringLiteral("已取消隐藏账户“%1”。\n")).arg(a.name));
    return kExitOk;
}

int transferCommand(const QStringList& arguments)
{
    const CommandLine line(arguments, kTransferHelp,
                           {QStringLiteral("user"), QStringLiteral("from"), QStringLiteral("to"),
                            QStringLiteral("amount"), QStringLiteral("fee"), QStringLiteral("date"),
                            QStringLiteral("note")},
                           {});
    if (helpShown(line))
        return kExitOk;
    line.noPositional();
    const QString user = line.required(QStringLiteral("user"));
    const QString fromName = line.required(QStringLiteral("from"));
    const QString toName = line.required(QStringLiteral("to"));
    money::Transfer t;
    // The amount must be above zero. A fee may be zero but not negative, and it keeps its default
    // when not given.
    t.amount = positiveAmountOption(line, QStringLiteral("amount"));
    if (line.isSet(QStringLiteral("fee"))) {
        t.fee = signedAmountOption(line, QStringLiteral("fee"));
        if (t.fee.cents() < 0)
            throw UsageError(QStringLiteral("--fee 应为 0 或以上的金额。"));
    }
    t.date = dateOptionOrToday(line, QStringLiteral("date"));
    t.note = trimBlanks(line.value(QStringLiteral("note")));
    Ledger ledger(line.ledgerLocation());
    const QString name = logIn(ledger, user);
    // Both accounts are looked up by name only after login. The message mentions the fee only when
    // it is not zero.
    const money::Account from = namedAccount(ledger, name, fromName);
    const money::Account to = namedAccount(ledger, name, toName);
    t.from = from.id;
    t.to = to.id;
    money::addTransfer(ledger, name, t);
    print(stdout, QStringLiteral("已记下转账：%1 从“%2”到“%3”%4（%5）。\n")
                      .arg(t.amount.toString(), from.name, to.name,
                           t.fee.isZero() ? QString() : QStringLiteral("，手续费 ") + t.fee.toString(),
                           formatYmd(t.date)));
    return kExitOk;
}

int adjustCommand(const QStringList& arguments)
{
    const CommandLine line(arguments, kAdjustHelp,
                           {QStringLiteral("user"), QStringLiteral("account"), QStringLiteral("balance"),
                            QStringLiteral("date"), QStringLiteral("note")},
                           {});
    if (helpShown(line))
        return kExitOk;
    line.noPositional();
    const QString user = line.required(QStringLiteral("user"));
    const QString accountName = line.required(QStringLiteral("account"));
    // --balance is required before it is parsed, so a missing one is reported as missing rather
    // than as a bad amount. The balance may be negative or zero.
    line.required(QStringLiteral("balance"));
    money::Adjustment adj;
    adj.balance = signedAmountOption(line, QStringLiteral("balance"));
    adj.date = dateOptionOrToday(line, QStringLiteral("date"));
    adj.note = trimBlanks(line.value(QStringLiteral("note")));
    Ledger ledger(line.ledgerLocation());
    const QString name = logIn(ledger, user);
    const money::Account a = namedAccount(ledger, name, accountName);
    // The date is compared with the account's opening date, so this check waits until the account
    // is found.
    if (adj.date < a.openingDate)
        throw AppError(QStringLiteral("校准日期不能早于账户“%1”的期初日期 %2。").arg(a.name, formatYmd(a.openingDate)));
    adj.account = a.id;
    money::adjustBalance(ledger, name, adj);
    print(stdout, QStringLiteral("已校准“%1”：%2 结束时余额为 %3。\n").arg(a.name, formatYmd(adj.date), adj.balance.toString()));
    return kExitOk;
}

int balancesCommand(const QStringList& arguments)
{
    const CommandLine line(arguments, kBalancesHelp, {QStringLiteral("user"), QStringLiteral("on")}, {});
    if (helpShown(line))
        return kExitOk;
    line.noPositional();
    const QString user = line.required(QStringLiteral("user"));
    const QDate on = dateOptionOrToday(line, QStringLiteral("on"));
    Ledger ledger(line.ledgerLocation());
    const QString name = logIn(ledger, user);
    const money::Balances shown = money::balances(ledger, name, on);
    QString out = QStringLiteral("account,kind,balance\n");
    for (const money::Balance& b : shown.accounts)
        out += QStringList{csvField(b.account.name, true), csvField(money::kindName(b.account.kind), true),
                           b.balance.toString()}
                   .join(QLatin1Char(',')) +
               QLatin1Char('\n');
    // After one line per account, the last line holds the net assets, with an empty kind column.
    out += QStringLiteral("净资产,,%1\n").arg(shown.netAssets.toString());
    print(stdout, out);
    return kExitOk;
}

} // namespace

bool paintsPages(const QStringList& arguments)
{
    // Only a report command is examined, with the same options report uses, and only its format is
    // worked out. An explicit --format, or an output suffix, equal to pdf gives true.
    if (arguments.value(0) != QLatin1String("report"))
        return false;
    try {
        return reportFormat(CommandLine(arguments.mid(1), kReportHelp, kReportOptions, {})) ==
               QLatin1String("pdf");
    } catch (const UsageError&) {
        // A line the parser refuses gives false, and report then raises the same UsageError when
        // it runs.
        return false; // the command says what is wrong, without fonts
    }
}

int runCli(const QStringList& arguments)
{
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    try {
        // Help and version are answered before an empty command is refused. Each known command
        // gets the remaining arguments.
        if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
            command == QLatin1String("help")) {
            print(stdout, QString::fromUtf8(kOverview));
            return kExitOk;
        }
        if (command == QLatin1String("--version")) {
            print(stdout, versionLines(QStringLiteral("zendrel-cli")));
            return kExitOk;
        }
        if (command.isEmpty())
            throw UsageError(QStringLiteral("缺少命令。"));
        if (command == QLatin1String("report"))
            return report(rest);
        if (command == QLatin1String("import"))
            return importBill(rest);
        if (command == QLatin1String("backup"))
            return backup(rest);
        if (command == QLatin1String("check"))
            return check(rest);
        if (command == QLatin1String("budget"))
            return budget(rest);
        if (command == QLatin1String("recurring"))
            return recurringCommand(rest);
        if (command == QLatin1String("catch-up"))
            return catchUpCommand(rest);
        if (command == QLatin1String("accounts"))
            return accountsCommand(rest);
        if (command == QLatin1String("transfer"))
            return transferCommand(rest);
        if (command == QLatin1String("adjust"))
            return adjustCommand(rest);
        if (command == QLatin1String("balances"))
            return balancesCommand(rest);
        if (command == QLatin1String("pair"))
            return pairCommand(rest);
        throw UsageError(QStringLiteral("未知的命令“%1”。").arg(command));
    } catch (const UsageError& e) {
        // The catch clauses run from the most specific. UsageError is caught before AppError, from
        // which it derives, so a wrong command line ends with exit code 2 and a hint. The hint
        // names the command only when it is a known one, so an unknown command is pointed at the
        // general --help.
        const QStringList commands = {QStringLiteral("report"),    QStringLiteral("import"),
                                      QStringLiteral("backup"),    QStringLiteral("check"),
                                      QStringLiteral("budget"),    QStringLiteral("recurring"),
                                      QStringLiteral("catch-up"),  QStringLiteral("accounts"),
                                      QStringLiteral("transfer"),  QStringLiteral("adjust"),
                                      QStringLiteral("balances"),  QStringLiteral("pair")};
        const QString help = commands.contains(command) ? command + QLatin1Char(' ') : QString();
        print(stderr, QStringLiteral("zendrel-cli: %1请用 zendrel-cli %2--help 查看用法。\n")
                          .arg(oneLine(e.message()), help));
        return kExitUsage;
    } catch (const AppError& e) {
        print(stderr, QStringLiteral("zendrel-cli: %1\n").arg(oneLine(e.message())));
        return kExitFailed;
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is caught ahead of std::exception, from which it derives, so it prints a
        // fixed message instead of its what().
        print(stderr, QStringLiteral("zendrel-cli: 内存不足。\n"));
        return kExitFailed;
    } catch (const std::exception& e) {
        // Any other standard exception prints its what(), decoded from the local 8-bit encoding
        // and kept to one line.
        print(stderr, QStringLiteral("zendrel-cli: %1\n").arg(oneLine(QString::fromLocal8Bit(e.what()))));
        return kExitFailed;
    }
}
