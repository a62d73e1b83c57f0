// Runs the fuzz target without libFuzzer (a compiler without it): every input of the corpus, then
// altered copies of them for a bounded time, from a fixed starting number so that a run can be repeated.
//   fuzz_bills [--seconds N] [--start N] [--dict FILE] <corpus file or folder>...
// A fault ends the program (the target aborts, or a sanitizer stops it); the input is left in
// fuzz-crash-<n> in the current folder first.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QVector>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr qsizetype kMaxInput = 64 * 1024;

class Random {
public:
    explicit Random(quint64 start) : m_state(start ? start : 1) {}
    quint64 next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    int below(qsizetype n) { return n <= 0 ? 0 : int(next() % quint64(n)); }

private:
    quint64 m_state;
};

// The entries of a libFuzzer dictionary: one "..." per line, with \xNN, \\ and \" escapes.
QVector<QByteArray> readDictionary(const QString& path)
{
    QVector<QByteArray> words;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return words;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype open = line.indexOf('"');
        if (line.startsWith('#') || open < 0 || !line.endsWith('"') || line.size() - open < 2)
            continue;
        QByteArray word;
        for (qsizetype i = open + 1; i < line.size() - 1; ++i) {
            if (line[i] == '\\' && i + 1 < line.size() - 1) {
                if (line[i + 1] == 'x' && i + 3 < line.size()) {
                    word += char(line.mid(i + 2, 2).toInt(nullptr, 16));
                    i += 3;
                } else {
                    word += line[++i];
                }
            } else {
                word += line[i];
            }
        }
        words << word;
    }
    return words;
}

QByteArray mutate(QByteArray input, const QVector<QByteArray>& corpus, const QVector<QByteArray>& words,
                  Random& random)
{
    const int steps = 1 + random.below(6);
    for (int s = 0; s < steps; ++s) {
        const qsizetype at = random.below(input.size() + 1);
        switch (random.below(8)) {
        case 0: // flip a bit
            if (!input.isEmpty())
                input[random.below(input.size())] ^= char(1 << random.below(8));
            break;
        case 1: // a byte of any value
            if (!input.isEmpty())
                input[random.below(input.size())] = char(random.below(256));
            break;
        case 2: // insert a byte
            input.insert(at, char(random.below(256)));
            break;
        case 3: // cut a piece
            input.remove(at, random.below(qMin<qsizetype>(input.size() - at, 64) + 1));
            break;
        case 4: // a piece again elsewhere
            input.insert(at, input.mid(random.below(input.size()), 1 + random.below(32)));
            break;
        case 5: // a piece many times over
            input.insert(
                at,
                input.mid(random.below(input.size()), 1 + random.below(16)).repeated(1 + random.below(400)));
            break;
        case 6: // a word of the bills' formats
            if (!words.isEmpty())
                input.insert(at, words[random.below(words.size())]);
            break;
        default: { // the start of this one, the end of another
            const QByteArray& other = corpus[random.below(corpus.size())];
            input = input.left(at) + other.mid(random.below(other.size()));
            break;
        }
        }
    }
    return input.left(kMaxInput);
}

void run(const QByteArray& input, qint64 number)
{
    // Left behind until the input is through: a crash leaves it for reproducing.
    const QString keep = QStringLiteral("fuzz-crash-%1").arg(number);
    QFile f(keep);
    if (f.open(QIODevice::WriteOnly))
        f.write(input);
    f.close();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
    QFile::remove(keep);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 10;
    quint64 start = 20240601;
    QString dictionary;
    QVector<QByteArray> corpus;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = QByteArray(argv[++i]).toDouble();
        } else if (arg == "--start" && i + 1 < argc) {
            start = QByteArray(argv[++i]).toULongLong();
        } else if (arg == "--dict" && i + 1 < argc) {
            dictionary = QFile::decodeName(argv[++i]);
        } else {
            const QFileInfo info(QFile::decodeName(arg));
            const QStringList files = info.isDir() ? QDir(info.filePath()).entryList(QDir::Files, QDir::Name)
                                                   : QStringList{info.fileName()};
            for (const QString& name : files) {
                QFile f((info.isDir() ? QDir(info.filePath()) : info.dir()).filePath(name));
                if (f.open(QIODevice::ReadOnly))
                    corpus << f.readAll();
            }
        }
    }
    if (corpus.isEmpty()) {
        std::fprintf(stderr, "fuzz_bills: no corpus\n");
        return 2;
    }
    const QVector<QByteArray> words = readDictionary(dictionary);
    qint64 runs = 0;
    for (const QByteArray& input : corpus)
        run(input, runs++);
    Random random(start);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < qint64(seconds * 1000))
        run(mutate(corpus[random.below(corpus.size())], corpus, words, random), runs++);
    std::printf("fuzz_bills: %lld inputs (%lld from the corpus) in %.1f s, starting number %llu, no fault\n",
                static_cast<long long>(runs), static_cast<long long>(corpus.size()), timer.elapsed() / 1000.0,
                static_cast<unsigned long long>(start));
    return 0;
}
