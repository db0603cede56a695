// Placeholder so the core library always has a source.
namespace installer {
int coreVersion() { return 1; }
}
