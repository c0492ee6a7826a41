// The skin builder: reads a skin file (window attributes, fonts, one root
// control with its tree) into a paint manager and a control tree. Unknown
// elements fail the build, so a mistyped skin is caught at its first use.
// Each control joins its parent before its children are read (a leaf is
// cheap to attach, a whole subtree is not), and nesting is bounded, so a
// crafted skin can neither take time growing faster than its size nor
// exhaust the stack. UI thread only.
#include "DuiLib.h"

#include "skinvalues.h"

#include <QXmlStreamReader>

namespace DuiLib {

namespace {

CControlUI *makeControl(const QStringRef &tag)
{
    if (tag == QLatin1String("Control"))
        return new CControlUI;
    if (tag == QLatin1String("Container"))
        return new CContainerUI;
    if (tag == QLatin1String("VerticalLayout"))
        return new CVerticalLayoutUI;
    if (tag == QLatin1String("HorizontalLayout"))
        return new CHorizontalLayoutUI;
    if (tag == QLatin1String("TabLayout"))
        return new CTabLayoutUI;
    if (tag == QLatin1String("Button"))
        return new CButtonUI;
    if (tag == QLatin1String("Option"))
        return new COptionUI;
    if (tag == QLatin1String("Label"))
        return new CLabelUI;
    if (tag == QLatin1String("Text"))
        return new CTextUI;
    if (tag == QLatin1String("Progress"))
        return new CProgressUI;
    return nullptr;
}

class Parser
{
public:
    Parser(const QByteArray &xml, CPaintManagerUI *pm)
        : m_xml(xml)
        , m_pm(pm)
    { }

    CControlUI *run(QString &error)
    {
        CControlUI *root = nullptr;
        if (!m_xml.readNextStartElement() || m_xml.name() != QLatin1String("Window")) {
            error = QStringLiteral("no Window element");
            return nullptr;
        }
        windowAttributes();
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("Font")) {
                font();
                m_xml.skipCurrentElement();
            } else if (m_xml.name() == QLatin1String("Default")) {
                m_xml.skipCurrentElement();
            } else if (!root) {
                root = control(nullptr, 2, error);
                if (!root)
                    return nullptr;
            } else {
                error = QStringLiteral("more than one root control");
                delete root;
                return nullptr;
            }
        }
        if (m_xml.hasError()) {
            error = QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(m_xml.errorString());
            delete root;
            return nullptr;
        }
        if (!root)
            error = QStringLiteral("no root control");
        return root;
    }

private:
    void windowAttributes()
    {
        for (const QXmlStreamAttribute &a : m_xml.attributes()) {
            const QString v = a.value().toString();
            if (a.name() == QLatin1String("size"))
                m_pm->SetInitSize(parseSize(v));
            else if (a.name() == QLatin1String("caption"))
                m_pm->SetCaptionRect(parseMargins(v));
            else if (a.name() == QLatin1String("roundcorner"))
                m_pm->SetRoundCorner(parseSize(v));
            else if (a.name() == QLatin1String("bktrans") || a.name() == QLatin1String("layered"))
                m_pm->SetLayered(parseBool(v));
        }
    }

    void font()
    {
        const QXmlStreamAttributes a = m_xml.attributes();
        m_pm->AddFont(a.value(QLatin1String("id")).toInt(), a.value(QLatin1String("name")).toString(),
                      a.value(QLatin1String("size")).toInt(), parseBool(a.value(QLatin1String("bold")).toString()),
                      parseBool(a.value(QLatin1String("underline")).toString()),
                      parseBool(a.value(QLatin1String("italic")).toString()),
                      parseBool(a.value(QLatin1String("default")).toString()));
    }

    // Reads the element at the reader into a control (added to parent, which
    // then owns it) and its children; depth counts the Window element as 1.
    CControlUI *control(CContainerUI *parent, int depth, QString &error)
    {
        if (depth > CDialogBuilder::kMaxDepth) {
            error = QStringLiteral("line %1: elements nested deeper than %2 levels")
                        .arg(m_xml.lineNumber())
                        .arg(CDialogBuilder::kMaxDepth);
            return nullptr;
        }
        CControlUI *c = makeControl(m_xml.name());
        if (!c) {
            error = QStringLiteral("line %1: unknown element %2").arg(m_xml.lineNumber()).arg(m_xml.name());
            return nullptr;
        }
        c->SetManager(m_pm, parent);
        for (const QXmlStreamAttribute &a : m_xml.attributes())
            c->SetAttribute(a.name().toString(), a.value().toString());
        if (parent)
            parent->Add(c);
        auto *container = dynamic_cast<CContainerUI *>(c);
        while (m_xml.readNextStartElement()) {
            if (!container) {
                error = QStringLiteral("line %1: %2 cannot hold controls").arg(m_xml.lineNumber()).arg(c->GetClass());
                if (!parent)
                    delete c;
                return nullptr;
            }
            if (!control(container, depth + 1, error)) {
                if (!parent)
                    delete c;
                return nullptr;
            }
        }
        return c;
    }

    QXmlStreamReader m_xml;
    CPaintManagerUI *m_pm;
};

} // namespace

CControlUI *CDialogBuilder::Create(const QString &skinFile, CPaintManagerUI *manager, QString *error)
{
    QByteArray xml;
    if (!CPaintManagerUI::LoadResource(skinFile, xml)) {
        if (error)
            *error = QStringLiteral("%1 is missing or cannot be read").arg(skinFile);
        return nullptr;
    }
    return CreateFromXml(xml, manager, error);
}

CControlUI *CDialogBuilder::CreateFromXml(const QByteArray &xml, CPaintManagerUI *manager, QString *error)
{
    QString reason;
    Parser parser(xml, manager);
    manager->SetBuilding(true);
    CControlUI *root = parser.run(reason);
    manager->SetBuilding(false);
    if (root) {
        // One layout pass, parents before their children.
        if (auto *container = dynamic_cast<CContainerUI *>(root))
            container->Relayout();
        for (CContainerUI *container : root->findChildren<CContainerUI *>())
            container->Relayout();
        manager->AttachDialog(root);
    } else if (error)
        *error = reason;
    return root;
}

} // namespace DuiLib
