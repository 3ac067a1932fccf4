// Publishes the template's document to automation clients on the session bus.
#pragma once

class CSingleDocTemplate;

class COleTemplateServer {
public:
    COleTemplateServer() = default;
    ~COleTemplateServer();
    COleTemplateServer(const COleTemplateServer&) = delete;
    COleTemplateServer& operator=(const COleTemplateServer&) = delete;

    // The document of pTemplate is the object to publish; it leaves the bus
    // before the template deletes it.
    void ConnectTemplate(CSingleDocTemplate* pTemplate);
    // Server mode: the document is to be published as soon as it is ready.
    void RegisterAll();
    // Renews the activation file so that the service name leads to this
    // program file; done at every start, unless an installed activation file
    // already leads there.
    void UpdateRegistry();
    // Puts the document on the bus when RegisterAll was called; true when
    // there is nothing to publish or it was published.
    bool PublishDocument();

private:
    void Withdraw();

    CSingleDocTemplate* m_pTemplate = nullptr;
    bool m_bRegistered = false;
    bool m_bPublished = false;
};
