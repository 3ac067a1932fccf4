// The colour rules of this process, as the settings hold them. They are read
// when a view is made, saved by the highlight dialog, and read again when
// another instance has saved them: the settings file is watched, so this
// works without a session bus too. Only the rules are read again; every
// other setting keeps the moments it is read at.
#pragma once

#include <QObject>

#include <string>

#include "platform/profile_watch.h"
#include "view/colour_rule.h"

class CRuleStore : public QObject {
    Q_OBJECT
public:
    // The application's store (made with the application, gone with it).
    static CRuleStore& Instance();

    // Reads the rules from the settings and watches the current settings file.
    void Load();
    const ColourRules& Rules() const { return m_rules; }
    // Applies rules in this instance at once and stores them for the others.
    void Save(const ColourRules& rules);

signals:
    // The rules are others now.
    void Changed();

private:
    explicit CRuleStore(QObject* parent);
    // Reads the stored rules again; true when they differ from those held.
    bool Reread();

    CProfileWatch m_watch;
    std::string m_strStored;  // the rules' stored text, as last read or written
    ColourRules m_rules;
};
