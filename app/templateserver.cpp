/*
 * Keeps the template's document on the bus from PublishDocument until the document closes or this
 * object dies, whichever comes first. ConnectTemplate and RegisterAll must both come before
 * PublishDocument, which otherwise fails or does nothing.
 */
#include "app/templateserver.h"

#include <QCoreApplication>

#include "document/automation.h"
#include "document/doc.h"
#include "document/installedservice.h"
#include "platform/winapp.h"

COleTemplateServer::~COleTemplateServer()
{
    Withdraw();
    // The callback captures this object, so a template that lives longer must not keep it.
    if (m_pTemplate)
        m_pTemplate->m_onDocumentClosing = nullptr;
}

void COleTemplateServer::ConnectTemplate(CSingleDocTemplate* pTemplate)
{
    m_pTemplate = pTemplate;
    pTemplate->m_onDocumentClosing = [this](CDocument*) { Withdraw(); };
}

void COleTemplateServer::RegisterAll()
{
    m_bRegistered = true;
}

void COleTemplateServer::UpdateRegistry()
{
    // Without a writable data folder automation simply stays unavailable.
    const QString program = QCoreApplication::applicationFilePath();
    if (!IsServedByInstalledActivationFile(program))
        RenewActivationFile(program);
}

bool COleTemplateServer::PublishDocument()
{
    if (!m_bRegistered || m_bPublished)
        return true;
    auto* doc = m_pTemplate ? dynamic_cast<CDoc*>(m_pTemplate->GetDocument()) : nullptr;
    if (!doc)
        return false;
    m_bPublished = ::PublishDocument(doc);
    return m_bPublished;
}

void COleTemplateServer::Withdraw()
{
    // Closing the document and the destructor both come here; the second call does nothing.
    if (!m_bPublished)
        return;
    WithdrawDocument();
    m_bPublished = false;
}
