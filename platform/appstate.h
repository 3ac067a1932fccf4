// Application-wide state that the lower layers read and the application
// object sets: the instance number, server mode, and opening a file as the
// document.
#pragma once

#include <functional>

class CDocument;

int AfxGetInstance();
void AfxSetInstance(int n);
bool AfxIsServer();
void AfxSetServer(bool server);

// Opens path as the document through the application (the File menu's open).
using OpenDocumentHandler = std::function<CDocument*(const char* path)>;
void AfxSetOpenDocumentHandler(OpenDocumentHandler handler);
CDocument* AfxOpenDocumentFile(const char* path);
