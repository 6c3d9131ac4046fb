// zordef: the resource query command (front end over the resource system).
int main() { return 0; }
