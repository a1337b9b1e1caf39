// The control words of RTF that the reader knows by name.
#include "rtf/RtfWords.h"

#include <QHash>
#include <QSet>

namespace rtf {

// Destinations whose content is never text of the document.
bool isSkippedDestination(const QByteArray &w)
{
    // Names are stored without the backslash and compared byte for byte, so the match is
    // case-sensitive ("maccPr" only with its capital P), and any word not in this list gives
    // false.
    static const char *const words[] = {
        "aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atndate", "atnicn", "atnid",
        "atnparent", "atnref", "atntime", "atrfend", "atrfstart", "author", "bkmkend", "bkmkstart",
        "buptim", "category", "colorschememapping", "comment", "company", "creatim", "datafield",
        "datastore", "do", "doccomm", "docvar", "dptxbxtext", "falt", "fchars", "ffdeftext",
        "ffentrymcr", "ffexitmcr", "ffformat", "ffhelptext", "ffl", "ffname", "ffstattext",
        "file", "filetbl", "fldinst", "fontemb", "fontfile", "footer", "footerf", "footerl",
        "footerr", "footnote", "formfield", "ftncn", "ftnsep", "ftnsepc", "g", "generator",
        "gridtbl", "header", "headerf", "headerl", "headerr", "hl", "hlfr", "hlinkbase", "hlloc",
        "hlsrc", "hsv", "info", "keycode", "keywords", "latentstyles", "lchars", "levelnumbers",
        "leveltext", "lfolevel", "linkval", "list", "listlevel", "listname", "listoverride",
        "listoverridetable", "listpicture", "liststylename", "listtable", "listtext", "lsdlockedexcept",
        "macc", "maccPr", "mailmerge", "manager", "mmathPr", "nesttableprops", "nextfile",
        "nonesttables", "nonshppict", "objalias", "objclass", "objdata", "object", "objname",
        "objsect", "objtime", "oldcprops", "oldpprops", "oldsprops", "oldtprops", "operator",
        "panose", "password", "passwordhash", "pgdsc", "pgdsctbl", "picprop", "pict", "pn",
        "pnseclvl", "pntext", "pntxta", "pntxtb", "printim", "private", "propname", "protend",
        "protstart", "protusertbl", "pxe", "result", "revtbl", "revtim", "rsidtbl", "rxe", "shp",
        "shpgrp", "shpinst", "shppict", "shprslt", "shptxt", "sn", "sp", "staticval", "stylesheet",
        "subject", "sv", "svb", "tc", "template", "themedata", "title", "txe", "ud",
        "userprops", "wgrffmtfilter", "windowcaption", "writereservation", "writereservhash",
        "xe", "xform", "xmlattrname", "xmlattrvalue", "xmlclose", "xmlname", "xmlnstbl", "xmlopen",
    };
    // Built on the first call only; C++ initialises a function-local static once even when calls
    // race, and later calls cost one hash lookup instead of a scan of the array.
    static const QSet<QByteArray> set = [] {
        QSet<QByteArray> s;
        for (const char *w : words)
            s.insert(QByteArray(w));
        return s;
    }();
    return set.contains(w);
}

// Only exact names count, so "ulc" (underline colour), "ulnone" and any unlisted underline kind
// give false.
bool isUnderlineOn(const QByteArray &w)
{
    // \ul and its kinds (\uld, \uldb, \ulw, \ulwave, ...); \ulc is the underline colour
    // and \ulnone switches underlining off.
    return w == "ul" || w == "uld" || w == "uldash" || w == "uldashd" || w == "uldashdd" || w == "uldb"
        || w == "ulhwave" || w == "ulldash" || w == "ulth" || w == "ulthd" || w == "ulthdash"
        || w == "ulthdashd" || w == "ulthdashdd" || w == "ulthldash" || w == "ululdbwave" || w == "ulw"
        || w == "ulwave";
}

// The UTF-16 unit a character word stands for, or 0 for any other word, so 0 means "not a
// character word". "cell" becomes a tab, which leaves table cells as tab-separated text, and
// "line" becomes U+2028, which the writer turns back into \line.
char16_t characterOfWord(const QByteArray &w)
{
    static const QHash<QByteArray, char16_t> chars = {
        {"line", 0x2028},    {"tab", u'\t'},       {"cell", u'\t'},      {"emdash", 0x2014},
        {"endash", 0x2013},  {"bullet", 0x2022},   {"lquote", 0x2018},   {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002},
        {"qmspace", 0x2005}, {"zwj", 0x200D},      {"zwnj", 0x200C},
    };
    return chars.value(w, 0);
}

} // namespace rtf
