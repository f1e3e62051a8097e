// How the path of a request maps onto the site: the editor's own script, other PHP
// files and their PATH_INFO, folder indexes, static files, symbolic links followed
// wherever they lead, and no way above the root written into the path.
#include "server/SiteMap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zelto;

namespace {

// A document root "site/" and, beside it, a folder "outside/" that only the root's
// symbolic links lead to.
class SiteMapTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.isValid());
        ASSERT_TRUE(QDir(temp_.path()).mkpath(QStringLiteral("site")));
        root_ = temp_.filePath(QStringLiteral("site"));
        for (const char *name : {"index.html", "app.php", "style.css", "a b.txt", "sub/index.php", "sub/page.html",
                                 "html/index.html", "both/index.php", "both/index.html", "links/target.txt"})
            write(root_, QString::fromUtf8(name));
        ASSERT_TRUE(QDir(root_).mkpath(QStringLiteral("empty")));
        ASSERT_TRUE(QDir(temp_.path()).mkpath(QStringLiteral("outside")));
        write(temp_.filePath(QStringLiteral("outside")), QStringLiteral("secret.txt"));
        write(temp_.filePath(QStringLiteral("outside")), QStringLiteral("evil.php"));
        write(temp_.filePath(QStringLiteral("outside")), QStringLiteral("index.html"));
        link(temp_.filePath(QStringLiteral("outside/secret.txt")), QStringLiteral("outside-file.txt"));
        link(temp_.filePath(QStringLiteral("outside/evil.php")), QStringLiteral("outside-script.php"));
        link(temp_.filePath(QStringLiteral("outside")), QStringLiteral("outside-dir"));
        link(file(QStringLiteral("style.css")), QStringLiteral("links/inside.css"));
        link(file(QStringLiteral("sub")), QStringLiteral("links/sub"));
        link(temp_.filePath(QStringLiteral("outside/none.txt")), QStringLiteral("dangling.txt"));
    }

    QString file(const QString &name) const { return name.isEmpty() ? QString() : QDir(root_).filePath(name); }

    static void write(const QString &folder, const QString &name)
    {
        const QString path = QDir(folder).filePath(name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("content of " + name.toUtf8());
    }
    void link(const QString &target, const QString &name) const
    {
        ASSERT_TRUE(QFile::link(target, file(name))) << qPrintable(name);
    }

    QTemporaryDir temp_;
    QString root_;
};

} // namespace

TEST_F(SiteMapTest, MapsEachPathAsTheDevelopmentServerDoes)
{
    using K = ServedTarget::Kind;
    const struct {
        const char *editor; // the site's editorScriptPath
        const char *path;   // as sent
        K kind;
        const char *file; // under the root; "" for none
        const char *scriptName;
        const char *pathInfo;
    } cases[] = {
        // The editor's own script, saved or not: the disk is not asked.
        {"/name.php", "/name.php", K::EditorScript, "name.php", "/name.php", ""},
        {"/name.php", "/name.php/more/path", K::EditorScript, "name.php", "/name.php", "/more/path"},
        {"/", "/", K::EditorScript, "", "/", ""},
        {"/name.php", "/", K::StaticFile, "index.html", "", ""},
        {"/app.php", "/app.php", K::EditorScript, "app.php", "/app.php", ""},
        // Other PHP files, with what follows their name as PATH_INFO.
        {"/name.php", "/app.php", K::PhpFile, "app.php", "/app.php", ""},
        {"/name.php", "/app.php/hello/World", K::PhpFile, "app.php", "/app.php", "/hello/World"},
        {"/name.php", "/missing.php", K::NotFound, "", "", ""},
        // Folders: index.php first, else index.html, else nothing.
        {"/name.php", "/sub/", K::PhpFile, "sub/index.php", "/sub/index.php", ""},
        {"/name.php", "/sub", K::PhpFile, "sub/index.php", "/sub/index.php", ""},
        {"/name.php", "/html/", K::StaticFile, "html/index.html", "", ""},
        {"/name.php", "/both/", K::PhpFile, "both/index.php", "/both/index.php", ""},
        {"/name.php", "/empty/", K::NotFound, "", "", ""},
        // Static files, as they are; nothing below them.
        {"/name.php", "/style.css", K::StaticFile, "style.css", "", ""},
        {"/name.php", "/sub/page.html", K::StaticFile, "sub/page.html", "", ""},
        {"/name.php", "/missing.txt", K::NotFound, "", "", ""},
        {"/name.php", "/missing/style.css", K::NotFound, "", "", ""},
        {"/name.php", "/style.css/more", K::NotFound, "", "", ""},
        // Names written percent-encoded.
        {"/name.php", "/a%20b.txt", K::StaticFile, "a b.txt", "", ""},
        {"/name.php", "/%73tyle.css", K::StaticFile, "style.css", "", ""},
        // Nothing above the root, however the way up is written.
        {"/name.php", "/../outside/secret.txt", K::NotFound, "", "", ""},
        {"/name.php", "/sub/../../outside/secret.txt", K::NotFound, "", "", ""},
        {"/name.php", "/sub/../style.css", K::NotFound, "", "", ""},
        {"/name.php", "/%2e%2e/outside/secret.txt", K::NotFound, "", "", ""},
        {"/name.php", "/%2E%2E/outside/secret.txt", K::NotFound, "", "", ""},
        {"/name.php", "/%252e%252e/outside/secret.txt", K::NotFound, "", "", ""},
        {"/name.php", "/outside-dir/../outside-file.txt", K::NotFound, "", "", ""},
        {"/name.php", "/sub%2Fpage.html", K::NotFound, "", "", ""},
        {"/name.php", "/sub%2fpage.html", K::NotFound, "", "", ""},
        {"/name.php", "/sub%5Cpage.html", K::NotFound, "", "", ""},
        {"/name.php", "/sub\\page.html", K::NotFound, "", "", ""},
        {"/name.php", "/style.css%00.php", K::NotFound, "", "", ""},
        {"/name.php", "style.css", K::NotFound, "", "", ""},
        // Symbolic links: followed wherever they lead, named by their place in the root.
        {"/name.php", "/links/inside.css", K::StaticFile, "links/inside.css", "", ""},
        {"/name.php", "/links/sub/page.html", K::StaticFile, "links/sub/page.html", "", ""},
        {"/name.php", "/outside-file.txt", K::StaticFile, "outside-file.txt", "", ""},
        {"/name.php", "/outside-script.php", K::PhpFile, "outside-script.php", "/outside-script.php", ""},
        {"/name.php", "/outside-script.php/more", K::PhpFile, "outside-script.php", "/outside-script.php", "/more"},
        {"/name.php", "/outside-dir/secret.txt", K::StaticFile, "outside-dir/secret.txt", "", ""},
        {"/name.php", "/outside-dir/", K::StaticFile, "outside-dir/index.html", "", ""},
        {"/name.php", "/outside-dir/missing.txt", K::NotFound, "", "", ""},
        {"/name.php", "/dangling.txt", K::NotFound, "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.editor) + " " + c.path);
        const Site site{root_, c.editor};
        const ServedTarget served = mapRequestPath(site, c.path);
        EXPECT_EQ(served.kind, c.kind);
        if (c.kind == K::NotFound)
            continue;
        EXPECT_EQ(served.file, file(QString::fromUtf8(c.file)));
        EXPECT_EQ(served.scriptName, QByteArray(c.scriptName));
        EXPECT_EQ(served.pathInfo, QByteArray(c.pathInfo));
    }
}

TEST_F(SiteMapTest, MapsNothingWithoutADocumentRoot)
{
    for (const QString &root : {QString(), temp_.filePath(QStringLiteral("no-such-folder"))}) {
        SCOPED_TRACE(root.toStdString());
        EXPECT_EQ(mapRequestPath(Site{root, "/name.php"}, "/style.css").kind, ServedTarget::NotFound);
    }
}
