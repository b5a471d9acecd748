// The resources of the shipped program, read the way Windows reads them.
#include "tests/host/win32/programs/host_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The built program itself, the same file that HostLayout::make copies into each layout.
const std::filesystem::path kProgram = tembrel::test::programFolder() / L"tembrel.exe";

// Looks up one string in the table for language 0409 and code page 04e4, the pair that the test
// below expects in the translation entry. The value points into the block and its length counts
// the terminating null, so "tembrel" is reported as 8 and returned as 7 characters. An absent name
// gives "(missing)", which no expected value equals.
std::wstring versionString(const std::vector<BYTE> &block, const wchar_t *name)
{
    wchar_t *value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void **>(&value), &length) || value == nullptr)
        return L"(missing)";
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

} // namespace

TEST(HostResources, VersionResourceHoldsTheProductsVersionAndNames)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(kProgram.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    // The pointers that VerQueryValueW hands out point into this block, so it has to outlive them.
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(kProgram.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    // Each half holds two 16-bit numbers, high word first: 1 and 5 here, 2 and 1 in the next,
    // together 1.5.2.1. The strings below write the same version as 1.5.2+1, so both forms change
    // together.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010005u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00020001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010005u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00020001u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));

    WORD *translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &length));
    // Four bytes are exactly one pair of language and code page; the check comes before the two
    // words are read.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04e4);

    EXPECT_EQ(versionString(block, L"CompanyName"), L"Tembrel");
    EXPECT_EQ(versionString(block, L"FileDescription"), L"Tembrel");
    EXPECT_EQ(versionString(block, L"ProductName"), L"Tembrel");
    EXPECT_EQ(versionString(block, L"InternalName"), L"tembrel");
    EXPECT_EQ(versionString(block, L"FileVersion"), L"1.5.2+1");
    EXPECT_EQ(versionString(block, L"ProductVersion"), L"1.5.2+1");
    EXPECT_EQ(versionString(block, L"OriginalFilename"), L"tembrel.exe");
    // Only the presence of the text is checked, so its wording may change.
    EXPECT_NE(versionString(block, L"LegalCopyright"), L"(missing)");
}

TEST(HostResources, ManifestIsEmbeddedWithExecutionLevelDpiAwarenessAndSupportedSystem)
{
    // Mapped as data, the program is neither run nor are its imports loaded.
    const HMODULE image = LoadLibraryExW(kProgram.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    // Windows takes the manifest of an executable from resource number 1.
    const HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_NE(resource, nullptr);
    const auto *bytes = static_cast<const char *>(LockResource(LoadResource(image, resource)));
    // The resource is not null-terminated, so its size sets the length. The copy is needed because
    // FreeLibrary unmaps the bytes.
    const std::string manifest(bytes, SizeofResource(image, resource));
    FreeLibrary(image);

    // These are plain text searches and not XML parsing, so attribute order, quotes and spacing in
    // the manifest have to match exactly.
    EXPECT_NE(manifest.find(R"(level="asInvoker" uiAccess="false")"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find(">PerMonitorV2</dpiAwareness>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find(R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)"), std::string::npos)
        << manifest;
}
