/*
 * Hands the report to LineBilling; the destructor adds no steps itself.
 */
#include "connection/ActiveConnection.h"

CActiveConnection::CActiveConnection(ConnectionReport* report) : LineBilling(report) {}

CActiveConnection::~CActiveConnection() = default;
