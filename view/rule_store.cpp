/*
 * Holds one decoded copy of the stored rules and emits Changed when the decoded rules differ, not
 * merely their text. Load and the file watch both go through Reread.
 */
#include "view/rule_store.h"

#include <QCoreApplication>
#include <QPointer>

#include "platform/profile.h"

CRuleStore& CRuleStore::Instance()
{
    // The QPointer turns null when the application deletes the store.
    static QPointer<CRuleStore> s_store;
    if (!s_store)
        s_store = new CRuleStore(QCoreApplication::instance());
    return *s_store;
}

CRuleStore::CRuleStore(QObject* parent) : QObject(parent)
{
    connect(&m_watch, &CProfileWatch::Changed, this, [this] {
        if (Reread())
            emit Changed();
    });
}

void CRuleStore::Load()
{
    m_watch.Watch();
    if (Reread())
        emit Changed();
}

bool CRuleStore::Reread()
{
    std::string stored = GetProfileString(Settings::HighlightRules);
    if (stored == m_strStored)
        return false;
    m_strStored = std::move(stored);
    ColourRules rules = DecodeColourRules(m_strStored);
    if (rules == m_rules)
        return false;
    m_rules = std::move(rules);
    return true;
}

void CRuleStore::Save(const ColourRules& rules)
{
    // Remembered before the write, so the watch's notice of this very write finds equal text in
    // Reread and stops there.
    m_strStored = EncodeColourRules(rules);
    WriteProfileString(Settings::HighlightRules, m_strStored.c_str());
    if (rules == m_rules)
        return;
    m_rules = rules;
    emit Changed();
}
