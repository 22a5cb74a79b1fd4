// The resource library needs one translation unit of its own; the data comes from rcc.
namespace vantyr {
int resourcesAnchor()
{
    return 0;
}
} // namespace vantyr
