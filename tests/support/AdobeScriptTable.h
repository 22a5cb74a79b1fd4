#pragma once

#include "autoactivation/AdobeScripts.h"
#include "support/ScriptedAdobe.h"

namespace vantyr::testing {

// The program's own scripts, for the scripted Adobe programs to recognise. Header only: the test
// programs that use it link the auto-activation code themselves.
inline QHash<QString, ScriptedAdobe::Request> adobeScriptTable()
{
    using Request = ScriptedAdobe::Request;
    return {{AdobeScripts::illustratorDocumentListing(), Request::listDocuments},
            {AdobeScripts::inDesignDocumentListing(), Request::listDocuments},
            {AdobeScripts::inDesignDocumentFontsScript(), Request::inDesignFonts},
            {AdobeScripts::illustratorXMPScript(), Request::illustratorXMP},
            {AdobeScripts::illustratorFamilyScript(), Request::families}};
}

} // namespace vantyr::testing
