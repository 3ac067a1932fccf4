/*
 * Keeps application-wide state in file-local variables, reached through free functions.
 */
#include "platform/appstate.h"

namespace {
int g_nInstance = 0;
bool g_bServer = false;
OpenDocumentHandler g_openDocument;
}  // namespace

int AfxGetInstance() { return g_nInstance; }
void AfxSetInstance(int n) { g_nInstance = n; }
bool AfxIsServer() { return g_bServer; }
void AfxSetServer(bool server) { g_bServer = server; }
void AfxSetOpenDocumentHandler(OpenDocumentHandler handler) { g_openDocument = std::move(handler); }
// Calling an empty std::function throws, so null is returned until a handler is set.
CDocument* AfxOpenDocumentFile(const char* path) { return g_openDocument ? g_openDocument(path) : nullptr; }
