// Prints what an OpenDocument presentation holds, one line per fact, for the LibreOffice
// read-back test: the slide count, and per slide its fill, its transition, its texts and notes.
//   odp_summary <file.odp>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QXmlStreamReader>
#include <cstdio>
#include <zip.h>

namespace {

// Gives an empty array for each failure: no archive, no such entry, or a read that falls short. An
// entry of length zero looks the same to the caller.
QByteArray readEntry(const char* archivePath, const char* name)
{
    int error = 0;
    zip_t* archive = zip_open(archivePath, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        return {};
    }
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(archive, name, 0, &st) == 0) {
        if (zip_file_t* file = zip_fopen(archive, name, 0)) {
            out.resize(static_cast<qsizetype>(st.size));
            // zip_fread returns -1 on error and may return fewer bytes than asked. Both differ
            // from the size, and the buffer is emptied so that half a document is never parsed.
            if (zip_fread(file, out.data(), st.size) != static_cast<zip_int64_t>(st.size)) {
                out.clear();
            }
            // The entry is closed before the archive it belongs to.
            zip_fclose(file);
        }
    }
    zip_close(archive);
    return out;
}

// fill is the kind, with the colour behind it if solid, as in "solid #0a0b0c". transition is
// "type/subtype", followed by " after " and the duration if one is given. Both stay empty when the
// attributes are absent.
struct PageStyle {
    QString fill;
    QString transition;
};

// Holds the name of the style only; it is looked up in the table of styles when the page is
// printed.
struct Page {
    QString style;
    QStringList texts;
    QStringList notes;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: odp_summary file.odp\n");
        return 2;
    }
    const QByteArray content = readEntry(argv[1], "content.xml");
    if (content.isEmpty()) {
        std::fprintf(stderr, "odp_summary: no content.xml in %s\n", argv[1]);
        return 1;
    }
    QXmlStreamReader xml(content);
    QHash<QString, PageStyle> styles;
    QList<Page> pages;
    // Name of the style:style element being read, empty outside one. Page properties met while it
    // is empty are ignored, as there is no name to store them under.
    QString currentStyle;
    bool inNotes = false;
    // Counts open text:p elements, since a paragraph can contain a frame with paragraphs of its
    // own. Nested text is gathered into the outermost paragraph and reported once.
    int paragraphDepth = 0;
    QString paragraph;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView name = xml.qualifiedName();
        if (xml.isStartElement()) {
            const auto attrs = xml.attributes();
            if (name == u"style:style") {
                currentStyle = attrs.value(QLatin1String("style:name")).toString();
            } else if (name == u"style:drawing-page-properties" && !currentStyle.isEmpty()) {
                PageStyle s;
                const QString fill = attrs.value(QLatin1String("draw:fill")).toString();
                s.fill = fill == u"solid"
                             ? fill + u' ' + attrs.value(QLatin1String("draw:fill-color")).toString()
                             : fill;
                if (attrs.hasAttribute(QLatin1String("smil:type"))) {
                    s.transition = attrs.value(QLatin1String("smil:type")).toString() + u'/' +
                                   attrs.value(QLatin1String("smil:subtype")).toString();
                }
                if (attrs.hasAttribute(QLatin1String("presentation:duration"))) {
                    s.transition += QStringLiteral(" after ") +
                                    attrs.value(QLatin1String("presentation:duration")).toString();
                }
                styles.insert(currentStyle, s);
            } else if (name == u"draw:page") {
                pages.append(Page{attrs.value(QLatin1String("draw:style-name")).toString(), {}, {}});
            } else if (name == u"presentation:notes") {
                inNotes = true;
            } else if (name == u"text:p") {
                // Clears the text at the outermost paragraph only: the depth goes from 0 to 1
                // there, while a nested one goes from 1 to 2 and keeps what was read so far.
                if (paragraphDepth++ == 0) {
                    paragraph.clear();
                }
            } else if (name == u"text:s") {
                // One element stands for a run of spaces: text:c="3" gives three. Without the
                // attribute toInt() returns 0, and qMax raises it to one space.
                paragraph += QString(qMax(1, attrs.value(QLatin1String("text:c")).toInt()), u' ');
            } else if (name == u"text:tab") {
                paragraph += u'\t';
            }
        } else if (xml.isCharacters() && paragraphDepth > 0) {
            paragraph += xml.text();
        } else if (xml.isEndElement()) {
            if (name == u"presentation:notes") {
                inNotes = false;
            } else if (name == u"text:p" && --paragraphDepth == 0 && !pages.isEmpty() &&
                       !paragraph.isEmpty()) {
                (inNotes ? pages.last().notes : pages.last().texts).append(paragraph);
            } else if (name == u"style:style") {
                currentStyle.clear();
            }
        }
    }
    // The loop also ends on a parse error, so this is where it shows. Nothing has been printed by
    // then, and a broken document gives no partial summary.
    if (xml.hasError()) {
        std::fprintf(stderr, "odp_summary: %s\n", qPrintable(xml.errorString()));
        return 1;
    }
    QTextStream out(stdout);
    out << "slides: " << pages.size() << '\n';
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        // A page whose style is unknown or has no page properties gets a default PageStyle, so its
        // fill is printed as "none" and it has no transition line.
        const PageStyle s = styles.value(p.style);
        const QString prefix = QStringLiteral("slide %1 ").arg(i + 1);
        out << prefix << "fill: " << (s.fill.isEmpty() ? QStringLiteral("none") : s.fill) << '\n';
        if (!s.transition.isEmpty()) {
            out << prefix << "transition: " << s.transition << '\n';
        }
        for (const auto& t : p.texts) {
            out << prefix << "text: " << t << '\n';
        }
        for (const auto& n : p.notes) {
            out << prefix << "notes: " << n << '\n';
        }
    }
    return 0;
}
